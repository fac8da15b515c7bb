/*
 * Reports what lies under the hero by a line check straight down, queued on one step and printed
 * on a later one. One line is reused for every probe, so a step prints a finished result before it
 * may queue the next check.
 */
#include "app/demo/drives/hero_ground_probe.h"

#include <cstdio>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

// From just above the hero's position down this far.
constexpr float probe_above = 1.0f;
// Measured from the hero's position, not from the raised start, so the whole line is 101 units
// long.
constexpr float probe_depth = 100.0f;

uint32_t period = 0;
uint32_t frames = 0;
bool printed = true;  // the last probe's result is out (or none was queued)

line_info& probe() {
  static line_info line;
  return line;
}

void print_result(const line_info& line) {
  if (!line.collided) {
    printf("hero ground probe: nothing within %.0f below\n", probe_depth);
  } else if (line.hit_entity != 0) {
    printf("hero ground probe: hit entity 0x%08x at y=%.2f\n", line.hit_entity, line.hit_position.y);
  } else {
    printf("hero ground probe: hit static leaf at y=%.2f\n", line.hit_position.y);
  }
  fflush(stdout);
}

}  // namespace

void hero_ground_probe_set_period(uint32_t n) {
  period = n;
  frames = 0;
  printed = true;
  probe().reset();
}

void hero_ground_probe_step(world* w) {
  if (period == 0 || w == nullptr || w->hero == nullptr || g_game == nullptr || !g_game->hero_placed) return;
  line_info& line = probe();
  // The flag keeps a finished result from being printed again on each step until the next check.
  if (!printed && line.has_result && !line.queued) {
    print_result(line);
    printed = true;
  }
  // The count goes on while a check is queued, so an overdue probe starts on the first step that
  // finds the line free.
  if (++frames < period || line.queued) return;
  frames = 0;
  vector3d at;
  w->hero->get_abs_position(at);
  line.start = vector3d(at.x, at.y + probe_above, at.z);
  line.end = vector3d(at.x, at.y - probe_depth, at.z);
  // Actors' capsules (the hero's own among them) are passed over.
  line.queue_check(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                   local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  printed = false;
}
