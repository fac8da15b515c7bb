// The hero camera's choice of mode: who may claim the camera, in which
// order, and the one point of the frame where a change takes effect.

#include "core/debug/debug.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "interfaces/player/player_interface.h"
#include "entity/model/services/game_state.h"

namespace {

// Earlier claims win: the Brombo ride beats everything, the vertical mode
// yields to everything. Chase (the fallback) and free static (only ever
// requested) are not asked.
constexpr int32_t claim_order[] = {
    camera_mode_id_brombo_ride,  camera_mode_id_webcast_attack, camera_mode_id_webcast_approach,
    camera_mode_id_sync_attack,  camera_mode_id_corner_trans,   camera_mode_id_focus_combat,
    camera_mode_id_prop_throw,   camera_mode_id_chase_combat,   camera_mode_id_wallplant,
    camera_mode_id_vert_cam,
};

}  // namespace

camera_mode* quellan_camera::mode(int32_t id) const {
  return id >= 0 && id < camera_mode_count ? modes[id] : nullptr;
}

void quellan_camera::install_mode(camera_mode* m) {
  if (m == nullptr) return;
  const int32_t id = m->get_mode_id();
  if (id < 0 || id >= camera_mode_count) {
    debug_printf("quellan_camera: a camera mode with id %d has no place\n", static_cast<int>(id));
    delete m;
    return;
  }
  camera_mode* old = modes[id];
  if (old == m) return;
  if (previous_mode == old) previous_mode = nullptr;
  if (current_mode == old) current_mode = nullptr;
  if (pending_mode == old) pending_mode = nullptr;
  delete old;
  modes[id] = m;
}

void quellan_camera::choose_mode() {
  if (game_paused()) return;
  player_interface* hero = hero_interface();
  if (current_mode == nullptr) {
    fall_back_to_chase();
    return;
  }
  const int32_t current = current_mode->get_mode_id();
  if (pending_mode != nullptr && pending_mode->get_mode_id() == camera_mode_id_freestatic) return;
  for (int32_t id : claim_order) {
    camera_mode* m = modes[id];
    if (m == nullptr || !m->wants_control(hero, current == id)) continue;
    // The first claim ends the search even when that mode may not be
    // entered now.
    switch_to_mode(id);
    return;
  }
  fall_back_to_chase();
}

void quellan_camera::switch_to_mode(int32_t id) {
  if (current_mode != nullptr && !current_mode->may_leave()) return;
  camera_mode* m = mode(id);
  if (m != nullptr && m->may_enter()) pending_mode = m;
}

void quellan_camera::fall_back_to_chase() { switch_to_mode(camera_mode_id_chase); }

void quellan_camera::apply_pending_mode() {
  if (pending_mode == nullptr) return;
  if (pending_mode != current_mode) {
    previous_mode = current_mode;
    if (previous_mode != nullptr) previous_mode->deactivate();
    current_mode = pending_mode;
    current_mode->activate(previous_mode);
  }
  pending_mode = nullptr;
}
