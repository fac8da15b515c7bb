#include "hero/player_interface/player_interface_steps.h"

#include <string>

#include "core/base/stub_log.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/player_interface/player_interface_queries.h"
#include "interfaces/player/player_interface.h"

bool player_interface_control_test(generic_interface* player) {
  const player_interface* pi = player_interface_cast(player);
  return pi == nullptr || pi->is_active();
}

void player_interface_frame_update(generic_interface* player, float dt) {
  frame_trace("player_interface::frame_update", dt);
  player_interface* pi = player_interface_cast(player);
  if (pi == nullptr) return;
  // The hero's own frame wraps the base one.
  if (quellan_dvx_player_interface* hero = quellan_dvx_cast(pi))
    hero->frame_advance(dt);
  else
    player_interface_frame_advance(*pi, dt);
  // The trick buttons run down their buffered requests once a frame, after
  // the controls.
  player_interface_update_tricks(*pi, dt);
}

void player_interface_idle_frame_update(generic_interface* player, float dt) {
  frame_trace("player_interface::idle_frame_update", dt);
  if (player_interface* pi = player_interface_cast(player)) player_interface_idle_frame(*pi);
}

void player_interface_post_camera_update(generic_interface* player, float dt) {
  frame_trace("player_interface::post_camera_update", dt);
  // The hero's webs and dangles follow his hands after the camera moved.
  if (quellan_dvx_player_interface* hero = quellan_dvx_cast(player)) hero->late_frame_advance(dt);
}

void player_interface_scene_anim_reset(generic_interface* player) { stub_call("player_interface::scene_anim_reset"); }

void player_interface_reset_motion_aids(generic_interface* player, int a, int b) {
  stub_call("player_interface::reset_motion_aids");
}

void player_interface_reset_after_teleport(generic_interface* player) {
  stub_call("player_interface::reset_after_teleport");
}

// The game's controls switched off or on together (a frozen hero, a
// conversation): every button but the first gets its disabled bit, so it
// reads up until switched on again, and the four stick axes stop or start
// reading their controls.
void player_interface_set_controls_enabled(generic_interface* player, bool enabled) {
  // Traced, with the switch, like the interface's other steps.
  if (frame_trace_on()) stub_call("player_interface::set_controls_enabled", std::to_string(enabled ? 1 : 0));
  player_interface* pi = player_interface_cast(player);
  if (pi == nullptr) return;
  for (uint32_t i = 1; i < player_base_controls; ++i) pi->set_base_control_enabled(i, enabled);
  for (game_axis* axis : pi->game_axes)
    if (axis != nullptr) axis->enabled = enabled ? 1 : 0;
}

void player_interface_refresh_helpers(generic_interface* player) { stub_call("player_interface::refresh_helpers"); }

void player_interface_clear_held_controls(generic_interface* player) {
  stub_call("player_interface::clear_held_controls");
}

void player_interface_reset_pending_state(generic_interface* player) {
  stub_call("player_interface::reset_pending_state");
}

void player_interface_statics_setup() { stub_call("player_interface_statics_setup"); }
void player_interface_statics_release() { stub_call("player_interface_statics_release"); }

void player_interface_render_prepare(generic_interface* player) { frame_trace("player_interface::render_prepare"); }
