#include "hero/cameras/modes/camera_mode_services.h"

#include "hero/cameras/camera.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "render/city/view/render_unproject.h"
#include "render/city/view/world_view.h"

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
  vector3d point, n;
  if (!sphere_collision_check(centre, radius, &sphere_entities, &sphere_statics, point, n)) return false;
  if (contact != nullptr) *contact = point;
  if (normal != nullptr) *normal = n;
  return true;
}

namespace {

// The hero camera's own safety test.
bool camera_safety_test(quellan_camera* camera, vector3d* point) {
  return camera != nullptr && point != nullptr && camera->safety_test(*point);
}

float disabled_floor_map(const vector3d&, float) { return 0.0f; }

void renderer_unproject(float x, float y, float depth, vector3d* out) { render_unproject(out, x, y, depth); }

void renderer_view(matrix4x4* out) { *out = render_view_matrix(); }

void no_time_dilation(float) {}

constexpr camera_mode_services defaults = [] {
  camera_mode_services s = answering_nothing<camera_mode_services>();
  s.camera_line_blocked = hero_camera_line_check;
  s.safety_test_moves = camera_safety_test;
  s.floor_height_below = disabled_floor_map;
  s.render_unproject = renderer_unproject;
  s.render_view_matrix = renderer_view;
  s.set_time_dilation = no_time_dilation;
  return s;
}();

}  // namespace

constinit service_table<camera_mode_services> camera_mode_world{defaults};

// The line check, the safety test and the renderer's view are the
// collision system's, the hero camera's and the renderer's own, all below
// the cameras: what the defaults call is what the game does.
const service_default_declared camera_line_declared{camera_mode_world, "camera_line_blocked",
                                                    "the collision system's camera line check"};
const service_default_declared camera_safety_declared{camera_mode_world, "safety_test_moves",
                                                      "the hero camera's own safety test"};
const service_default_declared camera_unproject_declared{camera_mode_world, "render_unproject",
                                                         "the renderer's own unprojection"};
const service_default_declared camera_view_matrix_declared{camera_mode_world, "render_view_matrix",
                                                           "the renderer's own view matrix"};
