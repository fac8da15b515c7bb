#pragma once
// What the cross-neighbourhood spawns ask of the user interface, which sits
// above the world: radar fog markers and their trackers, zoom-map points of
// interest, the black loading screen and the 3-D dialog that asks the
// player first. The ui installs the answers at start-up; until it does, the
// defaults answer as a game without it would (no markers, no map slots, no
// black screen, a dialog that opens nowhere and reports option 1).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class finger_of_god;

struct cross_spawn_ui_services {
  // A radar fog marker at the point with the radius, or null.
  finger_of_god* (*add_fog_marker)(const vector3d& at, float radius);
  void (*remove_fog_marker)(finger_of_god* marker);
  // The marker's tracker, or null; its waypoint widget switched on or off
  // (sticky) and its render scale set.
  void* (*fog_marker_tracker)(finger_of_god* marker);
  void (*set_tracker_waypoint_active)(void* tracker, bool on, bool sticky);
  void (*set_tracker_render_scale)(void* tracker, float scale, bool flag);
  // A zoom-map point of interest of the kind at the point: its slot (below
  // 450), or no_map_slot; a slot's state 0, 1 or 2; its removal.
  uint32_t (*add_map_point)(const vector3d& at, int32_t kind, bool flag);
  void (*set_map_point_state)(uint32_t slot, int32_t state);
  void (*remove_map_point)(uint32_t slot);
  // The black loading screen shows.
  bool (*is_black_screen)();
  // The 3-D dialog: reset, an option's label (1 or 2) and whether it shows,
  // the message with its extra text, the mode, open; and the option chosen
  // once the widget has raised DIALOG_3D_SELECTION.
  void (*dialog_reset)();
  void (*dialog_set_option_label)(int32_t option, uint32_t text_id);
  void (*dialog_show_option)(int32_t option, bool shown);
  void (*dialog_set_message)(uint32_t text_id, const char* extra);
  void (*dialog_set_mode)(int32_t mode);
  void (*dialog_open)(int32_t how);
  int32_t (*dialog_selection)();
};

inline constexpr uint32_t no_map_slot = 0xFFFFFFFFu;
// The zoom map's kind for a cross-neighbourhood point.
inline constexpr int32_t cross_map_point_kind = 32;

extern service_table<cross_spawn_ui_services> cross_spawn_ui;
