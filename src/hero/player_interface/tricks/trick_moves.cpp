/*
 * Buffers presses of the trick buttons and picks the trick the player asked for last. Each
 * plr_trick_move watches one control it does not own and runs a countdown from its latest press;
 * the roster functions create, reset and update the moves, and the update writes the winner's id
 * into the player interface. A control has to be bound before a move can buffer anything. The
 * combo counter, its limits and the trick window are separate state, kept in reserved bytes of the
 * interface and reached through two accessors.
 */
#include "hero/player_interface/tricks/trick_moves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr uint16_t trick_disable_bits = game_control::flag_disabled | game_control::flag_disabled_2;
constexpr uint16_t trick_press_bits = game_control::flag_pressed | game_control::flag_let_go_early;
constexpr int32_t first_trick_control = 66;  // TRICK_A

// Either disable bit blocks the press. A tap released before the press registered counts as one
// too, so quick taps are not lost.
bool enabled_press(const game_control& c) {
  return (c.flags & trick_disable_bits) == 0 && (c.flags & trick_press_bits) != 0;
}

}  // namespace

void plr_trick_move::post_unmash() {
  // A control pointer is not carried over from loaded data; the move stays idle until set_control
  // binds one.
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
    held = control->is_down(false) ? 1 : 0;
    // The press frame takes no time off, so a press always starts at the full 0.75 s. A button
    // disabled later does not clear this; the time just runs down.
    remaining.remaining = buffer_seconds;
  } else if (remaining.remaining > 0.0f) {
    if (held != 0 && !control->is_down(false)) {
      held = 0;
      // A press never stores more than buffer_seconds, so the cap matters only when remaining was
      // set higher from outside.
      if (remaining.remaining > buffer_seconds) remaining.remaining = buffer_seconds;
    }
    const float left = static_cast<float>(static_cast<double>(remaining.remaining) - static_cast<double>(dt));
    remaining.remaining = left < 0.0f ? 0.0f : left;
  }
  // The comparison is strict and the caller's best starts at 0, so an empty buffer never wins.
  if (remaining.remaining > *best) {
    *best = remaining.remaining;
    return true;
  }
  return false;
}

bool plr_trick_move::is_requested() const {
  if (control == nullptr) return false;
  // Time left is not enough: once the button is let go the request lapses, even though the move
  // can still win the selection.
  return remaining.remaining > 0.0001f && (held != 0 || enabled_press(*control));
}

void player_interface_create_tricks(player_interface& pi) {
  for (plr_trick_move*& trick : pi.tricks) {
    // Entries must come from new, or be null. They are nulled before the reset below walks the
    // same array.
    delete trick;
    trick = nullptr;
  }
  player_interface_reset_tricks(pi);
}

void player_interface_create_hero_tricks(player_interface& pi) {
  player_interface_create_tricks(pi);
  for (uint32_t i = 0; i < player_trick_slots; ++i) {
    plr_trick_move* trick = new plr_trick_move();
    // The pointer is looked up once and kept, so the logical controls must be in place before this
    // call and outlive the tricks. Entry 3 gets control 69.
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
  float best = 0.0f;
  for (uint32_t i = 0; i < player_trick_slots; ++i) {
    plr_trick_move* trick = pi.tricks[i];
    // Every move has to be updated even when it cannot win, because update also runs its countdown
    // down.
    if (trick != nullptr && trick->update(dt, &best))
      pi.current_trick_id = player_first_trick_id + static_cast<int32_t>(i);
  }
}

trick_combo_record& player_interface_trick_combo(player_interface& pi) {
  static_assert(sizeof(pi.reserved_094) == sizeof(trick_combo_record));
  static_assert(offsetof(player_interface, reserved_094) % alignof(trick_combo_record) == 0);
  // The record lives in raw bytes of the interface; the asserts stop the build if their size or
  // offset no longer fits it.
  return *std::launder(reinterpret_cast<trick_combo_record*>(pi.reserved_094));
}

float& player_interface_trick_window(player_interface& pi) {
  static_assert(sizeof(pi.reserved_4b8) == sizeof(float));
  static_assert(offsetof(player_interface, reserved_4b8) % alignof(float) == 0);
  return *std::launder(reinterpret_cast<float*>(pi.reserved_4b8));
}

void player_interface_set_trick_combo(player_interface& pi, int32_t count) {
  player_interface_trick_combo(pi).counter = count;
}

void player_interface_add_trick_combo(player_interface& pi, int32_t count) {
  int32_t& counter = player_interface_trick_combo(pi).counter;
  // Summed in 64 bits, since overflow of a signed 32-bit sum is undefined; INT32_MAX plus 1 ends
  // as INT32_MAX.
  const int64_t sum = static_cast<int64_t>(counter) + count;
  counter = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void player_interface_set_trick_combo_limit_a(player_interface& pi, int32_t limit) {
  player_interface_trick_combo(pi).limit_a = limit;
}

void player_interface_set_trick_combo_limit_b(player_interface& pi, int32_t limit) {
  player_interface_trick_combo(pi).limit_b = limit;
}

void player_interface_set_trick_window(player_interface& pi, float seconds, bool force) {
  if (!(seconds >= 0.0f)) seconds = 1.0f;  // NaN as well
  float& window = player_interface_trick_window(pi);
  // With 2 s open, a request for 1 s changes nothing unless forced, which shortens the window to 1
  // s.
  if (force || seconds > window) window = seconds;
}

void bind_trick_move_mash_classes() { mash_bind_class<plr_trick_move>(); }
