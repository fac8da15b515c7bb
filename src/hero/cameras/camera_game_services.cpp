#include "hero/cameras/camera_game_services.h"

#include "core/debug/debug.h"
#include "hero/cameras/camera.h"
#include "hwospc/input/input_mgr.h"

namespace {

bool no_view(game*, camera_game_view*) { return false; }
void no_teleport(game*, const vector3d&, bool, bool) {}
void report_message(game*, const char* text, float, uint32_t) { debug_printf("%s\n", text); }
void no_hero_step(entity*) {}
void no_render_view(camera*) {}

// TODO(render): the world's camera blend controller blends over the time;
// without it the tavik camera is switched at once.
void switch_tavik_at_once(game* the_game, bool enable, float time) {
  camera_game_view v;
  if (!camera_game().view(the_game, &v) || v.tavik_enabled == nullptr || v.tavik_camera == nullptr) return;
  *v.tavik_enabled = enable;
  camera* found = *v.tavik_camera;
  if (found != nullptr && found->is_tavik_camera())
    static_cast<tavik_camera*>(found)->control_priority = enable ? time : tavik_camera::no_owner;
}

float input_value(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_value(slot, input_mgr::any_device, false, false) : 0.0f;
}
float input_delta(input_mgr* input, int slot) {
  return input != nullptr ? input->get_control_delta(slot, input_mgr::any_device, false, false) : 0.0f;
}

constexpr camera_game_services defaults = {
    no_view,        no_teleport,          report_message, no_hero_step, no_hero_step,
    no_render_view, switch_tavik_at_once, input_value,    input_delta,
};

}  // namespace

constinit service_table<camera_game_services> camera_game{defaults};
