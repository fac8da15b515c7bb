#include "hero/cameras/camera_game_services.h"

#include "core/debug/debug.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/camera_switch.h"
#include "hwospc/input/input_mgr.h"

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

constexpr camera_game_services defaults = [] {
  camera_game_services s = answering_nothing<camera_game_services>();
  s.show_message = report_message;
  s.start_tavik_blend = switch_tavik_at_once;
  s.control_value = input_value;
  s.control_delta = input_delta;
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
