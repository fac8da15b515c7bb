#include "hero/cameras/camera_game_services.h"

#include "core/debug/debug.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/camera_switch.h"
#include "hwospc/input/input_mgr.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/render_unproject.h"
#include "render/city/view/world_view.h"

namespace {

void report_message(game*, const char* text, float, uint32_t) { debug_printf("%s\n", text); }

// The world's camera blend controller takes the request and blends over the
// time; a tavik camera not yet made is switched at once.
void switch_tavik_at_once(game* the_game, bool enable, float time) {
  camera_game_view v;
  if (!camera_game().view(the_game, &v) || v.tavik_enabled == nullptr || v.tavik_camera == nullptr) return;
  camera* found = *v.tavik_camera;
  if (found == nullptr || !found->is_tavik_camera()) {
    *v.tavik_enabled = enable;
    return;
  }
  camera_blend_record record{static_cast<tavik_camera*>(found), 0, v.tavik_enabled};
  camera_blend_request(record, enable, time);
}

float input_value(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_value(slot, input_mgr::any_device, false, false) : 0.0f;
}
float input_delta(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_change(slot, input_mgr::any_device, false, false) : 0.0f;
}

// The hero camera's own safety test.
bool camera_safety_test(quellan_camera* camera, vector3d* point) {
  return camera != nullptr && point != nullptr && camera->safety_test(*point);
}

float disabled_floor_map(const vector3d&, float) { return 0.0f; }

void renderer_unproject(float x, float y, float depth, vector3d* out) { render_unproject(out, x, y, depth); }

void renderer_view(matrix4x4* out) { *out = render_view_matrix(); }

void no_time_dilation(float) {}

constexpr camera_game_services defaults = [] {
  camera_game_services s = answering_nothing<camera_game_services>();
  s.show_message = report_message;
  s.start_tavik_blend = switch_tavik_at_once;
  s.control_value = input_value;
  s.control_delta = input_delta;
  s.camera_line_blocked = hero_camera_line_check;
  s.safety_test_moves = camera_safety_test;
  s.floor_height_below = disabled_floor_map;
  s.render_unproject = renderer_unproject;
  s.render_view_matrix = renderer_view;
  s.set_time_dilation = no_time_dilation;
  s.set_main_view = [](const vector3d& eye, const vector3d& look, const vector3d& up) {
    world_view_setup(eye, look, up);
  };
  s.aspect = [] { return g_world_view.aspect > 0.0f ? g_world_view.aspect : 0.75f; };
  return s;
}();

}  // namespace

constinit service_table<camera_game_services> camera_game{defaults};

// The debug text, the tavik blend and the control slots are the debug
// reporter's, the camera blend records' and the input manager's own, all
// reached from here: what the defaults do is what the game does.
const service_default_declared camera_game_message_declared{camera_game, "show_message",
                                                            "the game's debug text is the debug reporter's"};
const service_default_declared camera_game_tavik_declared{camera_game, "start_tavik_blend",
                                                          "the camera blend records blend the tavik camera"};
const service_default_declared camera_game_value_declared{camera_game, "control_value",
                                                          "the input manager's own control values"};
const service_default_declared camera_game_delta_declared{camera_game, "control_delta",
                                                          "the input manager's own control changes"};

// The line check, the safety test and the renderer's view are the
// collision system's, the hero camera's and the renderer's own, all below
// the cameras: what the defaults call is what the game does.
const service_default_declared camera_line_declared{camera_game, "camera_line_blocked",
                                                    "the collision system's camera line check"};
const service_default_declared camera_safety_declared{camera_game, "safety_test_moves",
                                                      "the hero camera's own safety test"};
const service_default_declared camera_unproject_declared{camera_game, "render_unproject",
                                                         "the renderer's own unprojection"};
const service_default_declared camera_view_matrix_declared{camera_game, "render_view_matrix",
                                                           "the renderer's own view matrix"};

const service_default_declared camera_main_view_declared{camera_game, "set_main_view",
                                                         "the renderer's own world view set-up"};
const service_default_declared camera_aspect_declared{camera_game, "aspect", "the renderer's own aspect"};
// The scene analyser is a development camera; the renderer draws one view
// and keeps no second one for it to take.
const service_default_declared camera_second_view_declared{camera_game, "set_second_view",
                                                           "the renderer keeps no second view"};
