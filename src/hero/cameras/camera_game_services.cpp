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

const camera_game_services defaults = {
    no_view,      no_teleport,          report_message, no_hero_step, no_hero_step,
    no_render_view, switch_tavik_at_once, input_value,    input_delta,
};
camera_game_services installed = defaults;

template <class F>
void keep(F& into, F from) {
  if (from != nullptr) into = from;
}

}  // namespace

const camera_game_services& camera_game() { return installed; }
const camera_game_services& camera_game_defaults() { return defaults; }

void camera_game_install(const camera_game_services* services) {
  installed = defaults;
  if (services == nullptr) return;
  keep(installed.view, services->view);
  keep(installed.teleport_hero, services->teleport_hero);
  keep(installed.show_message, services->show_message);
  keep(installed.cancel_hero_velocity, services->cancel_hero_velocity);
  keep(installed.reset_hero_after_teleport, services->reset_hero_after_teleport);
  keep(installed.refresh_render_view, services->refresh_render_view);
  keep(installed.start_tavik_blend, services->start_tavik_blend);
  keep(installed.control_value, services->control_value);
  keep(installed.control_delta, services->control_delta);
}
