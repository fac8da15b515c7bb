#include "hero/cameras/modes/camera_mode_services.h"

#include "physics/collision/collision_filters.h"
#include "physics/collision/line_info.h"

namespace {

bool line_blocked(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal) {
  line_info line(from, to);
  if (!line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_camera_entity_lineseg),
                            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    return false;
  if (hit != nullptr) *hit = line.hit_position;
  if (normal != nullptr) *normal = line.hit_normal;
  return true;
}

// TODO(hero): the hero camera's safety test (the sphere test about the
// candidate and the motion line); until then every candidate stands.
bool never_moves(quellan_camera*, vector3d*) { return false; }

// TODO(app): the game object's pause byte.
bool not_paused() { return false; }

// TODO(render): the renderer's unprojection; until then the view axis.
void on_view_axis(float, float, float depth, vector3d* out) { *out = vector3d(0.0f, 0.0f, depth); }

// TODO(render): the renderer's current view matrix.
void identity_view(matrix4x4* out) { out->set_identity(); }

constexpr camera_mode_services defaults = [] {
  camera_mode_services s = answering_nothing<camera_mode_services>();
  s.camera_line_blocked = line_blocked;
  s.safety_test_moves = never_moves;
  s.game_paused = not_paused;
  s.render_unproject = on_view_axis;
  s.render_view_matrix = identity_view;
  return s;
}();

}  // namespace

constinit service_table<camera_mode_services> camera_mode_world{defaults};
