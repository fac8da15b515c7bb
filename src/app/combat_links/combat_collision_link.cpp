/*
 * Runs the combat line check through the physics area's shared filters, leaving capsules out.
 */
#include "app/combat_links/combat_collision_link.h"

#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

bool combat_line_check(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal) {
  using namespace local_collision;
  line_info line(*start, *end);
  // On a miss, hit and normal keep the caller's values, so read them only after true.
  if (!line.check_collision(shared_entfilter(shared_entfilter_entity_no_capsules),
                            shared_static_filter(shared_static_filter_line_segment_test)))
    return false;
  *hit = line.hit_position;
  *normal = line.hit_normal;
  return true;
}
