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

// TODO(hero): which two members a starting scene animation resets is not
// known; the step is recorded and resets nothing.
void player_interface_scene_anim_reset(generic_interface* player) { stub_call("player_interface::scene_anim_reset"); }

// The hero lets go of both hands' webs (leaving strands when b asks) and
// his attachment timer starts again; any other player interface keeps no
// webs.
void player_interface_reset_motion_aids(generic_interface* player, int a, int b) {
  if (player_interface* pi = player_interface_cast(player))
    pi->break_web(static_cast<uint32_t>(a), b != 0);
}

// TODO(hero): what the second of the two resets after a teleport resets is
// not known (the first is the motion aids'); the step is recorded only.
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

// TODO(hero): which three objects of the player interface carry the
// refresh byte, and where the byte lies in each, is not known; the step is
// recorded only.
void player_interface_refresh_helpers(generic_interface* player) { stub_call("player_interface::refresh_helpers"); }

// Buttons held through a load must be let go before they count: the bit
// that keeps a control off is cleared on controls 1 to 10 and 12.
void player_interface_clear_held_controls(generic_interface* player) {
  player_interface* pi = player_interface_cast(player);
  if (pi == nullptr) return;
  for (uint32_t i = 1; i <= 10; ++i) pi->set_base_control_enabled(i, true);
  pi->set_base_control_enabled(12, true);
}

// TODO(hero): which of the interface's fields make up the pending state a
// soft load resets is not known; the step is recorded only.
void player_interface_reset_pending_state(generic_interface* player) {
  stub_call("player_interface::reset_pending_state");
}

// TODO(hero): what the player interface's statics hold is not known; the
// set-up and the release are recorded only.
void player_interface_statics_setup() { stub_call("player_interface_statics_setup"); }
void player_interface_statics_release() { stub_call("player_interface_statics_release"); }

void player_interface_render_prepare(generic_interface* player) { frame_trace("player_interface::render_prepare"); }
