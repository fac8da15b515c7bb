#include "hero/cameras/modes/camera_mode_services.h"

#include "hero/cameras/camera.h"

namespace {

// The hero camera's own safety test.
bool camera_safety_test(quellan_camera* camera, vector3d* point) {
  return camera != nullptr && point != nullptr && camera->safety_test(*point);
}

float disabled_floor_map(const vector3d&, float) { return 0.0f; }

// TODO(app): the game object's pause byte.
bool not_paused() { return false; }

// TODO(render): the renderer's unprojection; until then the view axis.
void on_view_axis(float, float, float depth, vector3d* out) { *out = vector3d(0.0f, 0.0f, depth); }

// TODO(render): the renderer's current view matrix.
void identity_view(matrix4x4* out) { out->set_identity(); }

constexpr camera_mode_services defaults = [] {
  camera_mode_services s = answering_nothing<camera_mode_services>();
  s.camera_line_blocked = camera_line_check;
  s.safety_test_moves = camera_safety_test;
  s.floor_height_below = disabled_floor_map;
  s.game_paused = not_paused;
  s.render_unproject = on_view_axis;
  s.render_view_matrix = identity_view;
  return s;
}();

}  // namespace

constinit service_table<camera_mode_services> camera_mode_world{defaults};
