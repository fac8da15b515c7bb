/*
 * Buffers presses of the trick buttons and picks which trick is current. Creation binds each slot
 * to a logical control, and the per-frame update then passes one running best time through the
 * slots, so a slot takes the current id only by beating those before it. Resetting clears the
 * buffers and the id but keeps the bindings.
 */
#include "hero/player_interface/trick_moves.h"

#include "hero/player_interface/game_control.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr uint16_t trick_disable_bits = game_control::flag_disabled | game_control::flag_disabled_2;
constexpr uint16_t trick_press_bits = game_control::flag_pressed | game_control::flag_let_go_early;
constexpr int32_t first_trick_control = 66;  // TRICK_A

bool enabled_press(const game_control& c) {
  return (c.flags & trick_disable_bits) == 0 && (c.flags & trick_press_bits) != 0;
}

}  // namespace

// Drops the button binding, so no press is buffered until set_control runs again.
void plr_trick_move::post_unmash() {
  control = nullptr;
  remaining.reset();
  held = 0;
}

void plr_trick_move::set_control(game_control* c) {
  control = c;
  reset();
}

void plr_trick_move::reset() {
  remaining.reset();
  held = 0;
}

bool plr_trick_move::update(float dt, float* best) {
  if (control == nullptr) {
    reset();
  } else if (enabled_press(*control)) {
    // A press already let go stores 0 here, so is_requested then holds only while the press flag
    // stands.
    held = control->is_down(false) ? 1 : 0;
    remaining.remaining = buffer_seconds;
  } else if (remaining.remaining > 0.0f) {
    if (held != 0 && !control->is_down(false)) {
      // The time keeps running after a release, so the trick still competes for selection although
      // is_requested turns false.
      held = 0;
      if (remaining.remaining > buffer_seconds) remaining.remaining = buffer_seconds;
    }
    const float left = static_cast<float>(static_cast<double>(remaining.remaining) - static_cast<double>(dt));
    // Stops at zero: 0.25 s left with a dt of 0.5 gives 0, not -0.25.
    remaining.remaining = left < 0.0f ? 0.0f : left;
  }
  if (remaining.remaining > *best) {
    *best = remaining.remaining;
    return true;
  }
  return false;
}

bool plr_trick_move::is_requested() const {
  if (control == nullptr) return false;
  return remaining.remaining > 0.0001f && (held != 0 || enabled_press(*control));
}

void player_interface_create_tricks(player_interface& pi) {
  for (plr_trick_move*& trick : pi.tricks) {
    delete trick;
    // Cleared before the reset below, which calls into every non-null slot.
    trick = nullptr;
  }
  player_interface_reset_tricks(pi);
}

void player_interface_create_hero_tricks(player_interface& pi) {
  player_interface_create_tricks(pi);
  for (uint32_t i = 0; i < player_trick_slots; ++i) {
    plr_trick_move* trick = new plr_trick_move();
    trick->set_control(pi.get_logical_control(first_trick_control + static_cast<int32_t>(i)));
    pi.tricks[i] = trick;
  }
}

void player_interface_reset_tricks(player_interface& pi) {
  for (plr_trick_move* trick : pi.tricks)
    if (trick != nullptr) trick->reset();
  pi.current_trick_id = player_no_trick_id;
}

void player_interface_update_tricks(player_interface& pi, float dt) {
  // With 0.5, 0.5 and 0.75 s buffered, slot 0 wins, slot 1 ties and loses, and slot 2 takes the
  // id.
  float best = 0.0f;
  for (uint32_t i = 0; i < player_trick_slots; ++i) {
    plr_trick_move* trick = pi.tricks[i];
    if (trick != nullptr && trick->update(dt, &best))
      pi.current_trick_id = player_first_trick_id + static_cast<int32_t>(i);
  }
}

void bind_trick_move_mash_classes() { mash_bind_class<plr_trick_move>(); }
