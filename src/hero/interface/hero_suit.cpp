// The hero's suit change and its two locks: the script lock that pins the
// suit, and the mode lock that a move takes for its length, which may keep a
// press of the suit command and carry it out when the move ends.
#include <cstdint>

#include "audio/game_sound.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "physics/collision/entities/entity_sound_event.h"

namespace {

constexpr float suit_blend_time = 0.333f;
// A kept press with a negative buffer time stays this long once taken, and
// does not run down while the lock holds.
constexpr float kept_press_time = 1.0f;

struct suit_names {
  uint32_t to_black_sound = compute_string_hash("ch_quellan_red_to_black");
  uint32_t to_red_sound = compute_string_hash("ch_quellan_black_to_red");
  uint32_t black_gain_sound = compute_string_hash("ui_gain_black_points");
  uint32_t red_gain_sound = compute_string_hash("ui_gain_red_points");
  uint32_t to_black_effect = compute_string_hash("suitchange_effect_red_to_black");
  uint32_t to_red_effect = compute_string_hash("suitchange_effect_black_to_red");
};

const suit_names& names() {
  static const suit_names n;
  return n;
}

float kept_press_validity(float buffer_time) { return buffer_time < 0.0f ? kept_press_time : buffer_time; }

}  // namespace

void quellan_dvx_player_interface::change_suit() {
  if (owner == nullptr || !owner->is_alive()) return;
  if (suit_locked != 0 || suit_mode_locked != 0) return;
  const suit_names& n = names();
  const bool to_black = black_suit == 0;
  entity_post_sound_event(owner, to_black ? n.to_black_sound : n.to_red_sound);
  if (sound_music_mode() == 0) entity_post_sound_event(owner, to_black ? n.black_gain_sound : n.red_gain_sound);
  owner->add_ise_effect_on(string_hash(to_black ? n.to_black_effect : n.to_red_effect), string_hash());
  set_suit_mode(suit_blend_time, to_black);
}

void quellan_dvx_player_interface::lock_suit_mode(bool buffers, float buffer_time) {
  hero_suit_change_state& s = suit_change_state;
  suit_mode_locked = 1;
  s.mode_lock_buffers = buffers ? 1 : 0;
  s.mode_lock_state = state_id;
  s.buffer_time = buffers ? buffer_time : 0.0f;
  s.buffer_timer = 0.0f;
  // A press earlier in this frame is kept as if it came under the lock.
  if (s.press_this_frame != 0 && buffers) s.buffer_timer = kept_press_validity(s.buffer_time);
}

void quellan_dvx_player_interface::unlock_suit_mode() {
  hero_suit_change_state& s = suit_change_state;
  suit_mode_locked = 0;
  s.mode_lock_state = 0;
  // A press of this very frame is left to the frame's own change, which
  // follows the lock's step.
  if (suit_locked == 0 && s.mode_lock_buffers != 0 && s.buffer_timer > 0.0f && s.press_this_frame == 0)
    change_suit();
  s.mode_lock_buffers = 0;
}

bool quellan_dvx_player_interface::is_suit_change_pressed() const {
  const game_control* c = get_logical_control(player_command_redsuit);
  if (c == nullptr) return false;
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  return (c->flags & disabled) == 0 && (c->flags & game_control::flag_pressed) != 0;
}

bool quellan_dvx_player_interface::is_suit_change_pending() const {
  return suit_locked == 0 && suit_change_state.mode_lock_buffers != 0 && suit_change_state.buffer_timer > 0.0f;
}

void quellan_dvx_player_interface::update_suit_mode_lock(float dt) {
  hero_suit_change_state& s = suit_change_state;
  s.press_this_frame = 0;
  if (suit_mode_locked == 0) return;
  if (suit_locked == 0 && s.mode_lock_buffers != 0) {
    // A negative buffer time keeps the press until the lock ends.
    if (s.buffer_time >= 0.0f && s.buffer_timer > 0.0f) s.buffer_timer -= dt;
    if (is_suit_change_pressed()) {
      s.press_this_frame = 1;
      s.buffer_timer = kept_press_validity(s.buffer_time);
    }
  }
  // Every mode lock ends with the state that took it, buffering or not: a
  // lock that outlived its move would pin the suit.
  if (state_id != s.mode_lock_state) unlock_suit_mode();
}
