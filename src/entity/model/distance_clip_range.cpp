/*
 * Looks up an entity's clip distances for callers that may have no entity or want only one result:
 * a null entity and class 0 both give 40 and 50.
 */
#include "entity/model/distance_clip_range.h"

#include "entity/model/entity.h"

void get_distance_clip_range(const entity_base* e, float* near_distance, float* far_distance) {
  float n = 40.0f, f = 50.0f;
  if (e != nullptr) {
    const uint32_t c = e->get_distance_clip();
    if (c == 15 || (e->flags2 & entity_base::flags2_far_clip) != 0) {
      n = f = 250.0f;
    } else if (c != 0) {
      n = distance_clip_table[c].start;
      f = distance_clip_table[c].end;
    }
  }
  if (near_distance != nullptr) *near_distance = n;
  if (far_distance != nullptr) *far_distance = f;
}
