/*
 * Formats the cut scenes' tally and the player's count of started scenes as one line, keeping no
 * state of its own.
 */
#include "app/demo/reports/story/cut_scene_report.h"

#include <cstdint>
#include <cstdio>

#include "app/world_frame/cut_scene_link.h"
#include "world/missions/cutscenes/cut_scene_player.h"

namespace {

// Gives the ending for every count but 1, so 0 reads "0 fades".
const char* plural(uint32_t n, const char* many) { return n == 1 ? "" : many; }

}  // namespace

int cut_scene_report_line(char* out, size_t size) {
  const cut_scene_tally& t = cut_scene_tally_get();
  const uint32_t played = cut_scene_player::scenes_started();
  return std::snprintf(out, size, "cut scenes: %u played, %u fade%s, HUD off %u time%s, %u sound%s posted", played,
                       t.fades, plural(t.fades, "s"), t.hud_hidden, plural(t.hud_hidden, "s"), t.sounds,
                       plural(t.sounds, "s"));
}
