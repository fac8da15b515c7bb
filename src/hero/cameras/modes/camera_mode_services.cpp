/*
 * Answers whether a line or a sphere touches anything that should stop the hero camera. The two
 * templates combine the camera-specific conditions with a shape test, and the four constants
 * instantiate them for line and sphere, entities and statics. Each check hands its pair to the
 * collision query and copies the contact out only on a hit, so on a miss the caller's outputs keep
 * their old values.
 */
#include "hero/cameras/modes/camera_mode_services.h"

#include "hero/cameras/camera.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

template <class shape_test>
using hero_camera_entities = local_collision::entfilter_AND<
    local_collision::entfilter_AND<local_collision::entfilter_COLLIDE_CAMERA, local_collision::entfilter_NO_CAPSULES>,
    shape_test>;
template <class shape_test>
using hero_camera_statics = local_collision::static_colgeom_filter_AND<static_colgeom_filter_NO_CAMERA_COLLISION, shape_test>;

const local_collision::entfilter<hero_camera_entities<local_collision::entfilter_LINESEG_TEST>> line_entities;
const local_collision::static_colgeom_filter<
    hero_camera_statics<local_collision::static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>>
    line_statics;
const local_collision::entfilter<hero_camera_entities<local_collision::entfilter_SPHERE_TEST>> sphere_entities;
const local_collision::static_colgeom_filter<
    hero_camera_statics<local_collision::static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>>
    sphere_statics;

}  // namespace

bool hero_camera_line_check(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal) {
  line_info line(from, to);
  if (!line.check_collision(&line_entities, &line_statics)) return false;
  if (hit != nullptr) *hit = line.hit_position;
  if (normal != nullptr) *normal = line.hit_normal;
  return true;
}

bool hero_camera_sphere_check(const vector3d& centre, float radius, vector3d* contact, vector3d* normal) {
  // The query writes through references and needs real objects, while callers may pass null for
  // either output, so the results land in locals first.
  vector3d point, n;
  if (!sphere_collision_check(centre, radius, &sphere_entities, &sphere_statics, point, n)) return false;
  if (contact != nullptr) *contact = point;
  if (normal != nullptr) *normal = n;
  return true;
}
