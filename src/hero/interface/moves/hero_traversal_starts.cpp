// Whether a zip, a web swing, a pole swing or a bounce jump starts now.
#include "hero/interface/moves/hero_traversal_starts.h"

#include <algorithm>
#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/traversal/anchor_queries.h"

namespace {

constexpr uint16_t control_disabled_bits = game_control::flag_disabled | game_control::flag_disabled_2;

bool is_down(const game_control* c) { return c != nullptr && c->is_down(false); }

// The control reports in this update that it was let go, and it is not
// switched off.
bool let_go_now(const game_control* c) {
  return c != nullptr && (c->flags & control_disabled_bits) == 0 && (c->flags & game_control::flag_released) != 0;
}

bool is_live(entity_handle h) { return entity_from_handle(h) != nullptr; }

}  // namespace

bool quellan_dvx_player_interface::try_zip(bool force_tap, bool force) {
  if (is_cooldown_2()) return false;  // the zip lockout runs
  const game_control* zip = get_logical_control(player_command_zip);
  const bool down = is_down(zip);
  const bool tap = let_go_now(zip) && zip->tap_count > 0 && zip->get_value(false) < hero_zip_tap_time;
  const bool tried = force || (force_tap && down) || (down && is_live(zip_override_anchor)) ||
                     (surface_launch != 0 && !down && is_cooldown_1()) || tap;
  if (!tried) return false;
  if (find_zip_target(axis_magnitude(axis_controls[0]) < hero_zip_still_stick)) {
    web_value_c = 0.0f;  // the anchor miss time
    surface_launch = 0;
    return true;
  }
  // Without a swing block there is no limit to hold the miss time to.
  web_value_c += hero_world().clock_frame_time();
  if (swing_params != nullptr) web_value_c = std::min(web_value_c, swing_params->no_anchor_blend_time);
  return false;
}

bool quellan_dvx_player_interface::try_swing() {
  const game_control* swing = get_logical_control(player_command_swing);
  const bool down = is_down(swing);
  if (!down) {
    start_cooldown_3(0.0f, true);  // the swing delay ends
    set_swing_released(true);
  }
  if (!can_press_swing() || !down) return false;
  const int32_t hand = player_interface_is_carrying(*this) ? 1 : get_other_hand(swing_hand);
  // The virtual anchor always answers a hand (either, 2): nothing below
  // counts as a miss unless a hook that answers "no anchor" replaces it.
  const int32_t a = attach_virtual_anchor();
  if (a == hero_anchor_none) {
    no_anchor_this_frame = 1;
    static const uint32_t miss = compute_string_hash("TD_SWING_MISS");
    if (owner != nullptr) owner->raise_event(miss);
    return false;
  }
  swing_hand = a == hero_anchor_either_hand || a == hand ? hand : a;
  attach_swing_web(get_web(get_other_hand(swing_hand)), nullptr);  // the other hand lets go
  return true;
}

bool quellan_dvx_player_interface::try_pole_swing(bool force) {
  if (force) return true;
  if (is_down(get_logical_control(player_command_pole_swing_attach)) && !player_interface_is_carrying(*this))
    pole_timer = hero_pole_window;
  return pole_timer > 0.0f && find_pole(1.0f, true);
}

bool quellan_dvx_player_interface::find_pole(float scale, bool keep) {
  vector3d direction(0.0f, 0.0f, 0.0f);
  if (const player_axis_control* stick = axis_controls[0]) {
    const float m = stick->magnitude;
    direction = vector3d(stick->ground_direction.x * m, stick->ground_direction.y * m, stick->ground_direction.z * m);
  }
  const float* p = get_pole_search_params();
  pole_record found;
  find_best_pole(found, owner, direction, p[0] * scale, p[1] * scale, p[2] * scale, p[3]);
  if (keep) {
    pole_swing().pole = found.pole;
    pole_swing().pole_owner = found.owner;
  }
  return is_live(found.pole);
}

bool quellan_dvx_player_interface::try_bounce_jump(bool force) {
  const bool running = is_jump_timer_running();
  if (force) return running;
  const game_control* jump = get_logical_control(player_command_jump);
  const bool down = is_down(jump);
  if (!down) jump_released = 1;
  if (down && !is_jump_press_taken()) {
    if (!running) {
      // A fresh press outside the bounce window charges a jump of its own.
      set_jump_charge_fraction(0.0f);
      set_jump_press_taken(true);
      return false;
    }
  } else if (!running) {
    return false;
  }
  const bool press = bounce_on_release != 0 ? let_go_now(jump) : jump_released != 0 && down;
  if (!press) return false;
  if (state_id == hero_state_crawl || state_id == hero_state_wall_sprint) {
    set_loco_request_id(jump_kind_wall_bounce);
    return true;
  }
  if (get_run_speed_pct() <= hero_bounce_min_run) return false;
  const vector3d* v = get_average_velocity();
  const float speed = std::sqrt(v->x * v->x + v->z * v->z);
  if (speed >= hero_sprint_bounce_speed)
    set_loco_request_id(jump_kind_sprint_bounce);
  else if (speed >= hero_run_bounce_speed)
    set_loco_request_id(jump_kind_run_bounce);
  return true;
}
