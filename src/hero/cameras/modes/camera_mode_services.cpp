#include "hero/cameras/modes/camera_mode_services.h"

#include "hero/cameras/camera.h"

namespace {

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
  s.camera_line_blocked = camera_line_check;
  s.safety_test_moves = never_moves;
  s.game_paused = not_paused;
  s.render_unproject = on_view_axis;
  s.render_view_matrix = identity_view;
  return s;
}();

}  // namespace

constinit service_table<camera_mode_services> camera_mode_world{defaults};
