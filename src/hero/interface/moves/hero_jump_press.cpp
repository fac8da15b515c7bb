// The jump command as the hero's states ask it each frame: held, it charges
// the jump; released, it fires; a hold-to-rise jump fires as soon as it has
// been held a moment after a press. The press is armed only once the command
// has been seen up, so a button held from before does not jump.
#include <cstdint>

#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"

namespace {

// A hold-to-rise jump fires once the command has been held this long.
constexpr float hold_to_rise_time = 0.125f;

}  // namespace

bool quellan_dvx_player_interface::is_jump_press_taken() const { return jump_press_taken_a != 0; }

void quellan_dvx_player_interface::set_jump_press_taken(bool on) {
  jump_press_taken_a = jump_press_taken_b = on ? 1 : 0;
}

void quellan_dvx_player_interface::set_jump_press_taken_b(bool on) { jump_press_taken_b = on ? 1 : 0; }

player_jump_info* quellan_dvx_player_interface::get_jump_info(int32_t kind) const {
  return player_interface_get_jump_info(*this, static_cast<uint32_t>(kind));
}

bool quellan_dvx_player_interface::frame_input_query(float dt) {
  const game_control* c = get_logical_control(player_command_jump);
  if (c == nullptr) return false;
  // Down reads up while the command is disabled or suppressed; its edges
  // count only while it is not disabled.
  const bool down = c->is_down(false);
  constexpr uint16_t disabled_bits = game_control::flag_disabled | game_control::flag_disabled_2;
  const bool enabled = (c->flags & disabled_bits) == 0;
  const bool released = enabled && (c->flags & game_control::flag_released) != 0;
  const bool pressed = enabled && (c->flags & (game_control::flag_pressed | game_control::flag_let_go_early)) != 0;

  if (!is_jump_press_taken()) {
    if (!down)
      set_jump_press_taken(true);
    else if (can_charge_jump())
      add_jump_charge(dt);
    return false;
  }
  // The command at rest with nothing charged or requested and no hold long
  // enough for a latched hold-to-rise jump: every kind answers no and leaves
  // everything as it is, so the kind (which costs the animation's
  // parameters) is not worked out. A waiting request is still taken below,
  // as the kind choice takes it.
  if (!down && !pressed && !released && jump_charge == 0.0f && released_jump_charge == 0.0f &&
      loco_request_id == jump_kind_none && loco_request_id_copy == jump_kind_none &&
      !(hero_global_values().hold_to_rise_latch && c->get_value(false) > hold_to_rise_time))
    return false;
  const player_jump_info* info = get_jump_info(choose_jump_kind());
  if (info == nullptr || !info->is_enabled()) {
    release_jump_charge(false);
    return false;
  }
  if (info->is_rorev()) {
    bool& latch = hero_global_values().hold_to_rise_latch;
    if (pressed) latch = true;
    if (!latch) return false;
    const bool held_long = c->get_value(false) > hold_to_rise_time;
    if (!released && !held_long) return false;
    if (held_long) set_jump_charge_fraction(1.0f);
    latch = false;
    return true;
  }
  if (down && can_charge_jump()) {
    add_jump_charge(dt);
    return false;
  }
  if (released) return true;
  release_jump_charge(false);
  return false;
}
