/*
 * Answers the combat code's line check with a physics segment test, from install until removal.
 */
#include "app/combat_collision_link.h"

#include "anim/mocomp/combat_line_check.h"
#include "physics/collision/line_check.h"

namespace {

bool check_line(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal) {
  line_info line(*start, *end);
  // On a miss the caller's hit and normal stay unwritten, so they mean something only after true.
  if (!line.check_collision(line_entity_filter_default, static_colgeom_filter_LINE_SEGMENT_TEST, nullptr, 0))
    return false;
  *hit = line.hit_position;
  *normal = line.hit_normal;
  return true;
}

}  // namespace

void install_combat_collision_services() { combat_collision.install({check_line}); }

void remove_combat_collision_services() { combat_collision.reset(); }
