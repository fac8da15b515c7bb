/*
 * Translates between distance-clip classes and distances. One direction turns an entity's class
 * and marks into a near and a far distance; the other scans the table for the row nearest a
 * distance, and the setter hands that row to the entity as its class.
 */
#include "entity/model/measures/distance_clip_range.h"

#include <cmath>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"

void get_distance_clip_range(const entity_base* e, float* near_distance, float* far_distance) {
  float n = 40.0f, f = 50.0f;
  if (e != nullptr) {
    const uint32_t c = e->get_distance_clip();
    // The mark outranks the class: a marked entity of class 3 gets 250, not its row's 30 and 35.
    if (c == 15 || (e->flags2 & entity_base::flags2_far_clip) != 0) {
      n = f = 250.0f;
    } else if (c != 0) {
      n = distance_clip_table[c].start;
      f = distance_clip_table[c].end;
    } else if (e->is_actor() && actor_anim().holds_animation(static_cast<const actor*>(e)->anim_controller)) {
      // An animated actor is seen from further off.
      n = 60.0f;
      f = 75.0f;
    }
  }
  if (near_distance != nullptr) *near_distance = n;
  if (far_distance != nullptr) *far_distance = f;
}

namespace {

uint32_t nearest_row(float distance, float distance_clip_row::*edge) {
  uint32_t best = 0;
  float best_gap = std::fabs(distance_clip_table[0].*edge - distance);
  for (uint32_t c = 1; c < 16; ++c) {
    const float gap = std::fabs(distance_clip_table[c].*edge - distance);
    // Strictly less keeps the lower row on a tie: 17.5 lies 2.5 from both row 1 and row 2, and row
    // 1 stays.
    if (gap < best_gap) {
      best = c;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace

uint32_t find_nearest_distance_clip(float distance) { return nearest_row(distance, &distance_clip_row::start); }

uint32_t find_nearest_distance_clip_by_end(float distance) { return nearest_row(distance, &distance_clip_row::end); }

void entity_set_distance_clip_for(entity_base* e, float distance, uint32_t tag) {
  e->set_distance_clip(find_nearest_distance_clip(distance), tag);
}
