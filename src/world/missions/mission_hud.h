#pragma once
// What the missions ask of the heads-up display, which belongs to the user
// interface above the world: the objective lines the progression registry
// hands to the announcement message box, and the collectibles' pick-up
// lines and zoom-map refresh. The UI installs the whole table
// (ui/mission_ui_link.h); without it the objective lines go nowhere and the
// collectible calls are recorded in the call log and show nothing.

#include <cstdint>

#include "core/base/service_table.h"
#include "world/missions/objectives/objective_display.h"

struct mission_hud_services {
  // The announcement message box ("ui_HUD_unified_announcements"): removes
  // every line of that kind.
  void (*remove_lines_of_kind)(uint32_t kind);
  void (*add_line)(const objective_display_line* line);
  // A line on the same message box: text, display time, tag, line, two
  // timing values and colour (0xAARRGGBB).
  void (*message_box_add)(const char* text, float display_time, int32_t tag, int32_t line, float timing_a,
                          float timing_b, uint32_t colour);
  // The zoom map shows the collectibles again after one is taken.
  void (*zoom_map_refresh_collectibles)();
};
extern service_table<mission_hud_services> mission_hud;
