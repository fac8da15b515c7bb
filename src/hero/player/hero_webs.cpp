#include "hero/player/hero_webs.h"

#include "hero/interface/hero_world.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/progression/meter_manager.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"

namespace {

bool line_out_or_instant(const web_line& w) { return w.line_out() || w.instant != 0; }

// The next dangle of the ring takes the web over where it hangs. The cursor
// is advanced first, so it names the dangle used last.
void leave_dangle(quellan_dvx_player_interface& q, const web_line& w) {
  int32_t next = q.next_dangle + 1;
  if (next < 0 || next >= static_cast<int32_t>(hero_dangle_count)) next = 0;
  q.next_dangle = next;
  if (web_dangle* d = q.web_dangles[next]) d->take_over(w);
}

}  // namespace

web_line* quellan_dvx_player_interface::select_swing_hand(int32_t hand) {
  if (are_both_hands_busy()) return nullptr;
  // Any hand but 0 asks for the left hand.
  if (hand != 0) {
    if (!is_hand_1_busy()) swing_hand = 1;
  } else if (!is_hand_0_busy()) {
    swing_hand = 0;
  }
  return get_web(swing_hand);
}

int32_t quellan_dvx_player_interface::get_active_webs() const {
  // The lines' states (primed, shooting, attached), not their line-out flags.
  const web_line* w0 = webs[0];
  const web_line* w1 = webs[1];
  const bool a0 = w0 != nullptr && w0->state != web_line::idle;
  const bool a1 = w1 != nullptr && w1->state != web_line::idle;
  if (a0 && a1) return 2;
  if (a0) return 0;
  if (a1) return 1;
  return -1;
}

void quellan_dvx_player_interface::set_hand_0_busy(bool busy) {
  if (swing_params != nullptr) swing_params->hand_blocked_0 = busy ? 1 : 0;
  if (!busy) return;
  // The free hand still swings: the busy hand's web is let go as a dangle.
  if (is_web_1_attached() || is_hand_1_busy()) {
    release_web(0, 0, true);
    return;
  }
  if (swing_hand == 1) swap_hands(false);
}

void quellan_dvx_player_interface::set_hand_1_busy(bool busy) {
  if (swing_params != nullptr) swing_params->hand_blocked_1 = busy ? 1 : 0;
  if (!busy) return;
  if (is_web_0_attached() || is_hand_0_busy()) {
    release_web(1, 0, true);
    return;
  }
  if (swing_hand == 0) swap_hands(false);
}

bool quellan_dvx_player_interface::release_web(int32_t hand, uint32_t, bool leave) {
  web_line* w = get_web(hand);
  if (w == nullptr || !line_out_or_instant(*w)) return false;
  if (leave) leave_dangle(*this, *w);
  detach_web(w, 0);
  return true;
}

void quellan_dvx_player_interface::retract_web(int32_t hand, bool reset) {
  web_line* w = get_web(hand);
  if (w == nullptr || !w->line_out()) return;
  leave_dangle(*this, *w);
  if (reset) w->retract();
}

bool quellan_dvx_player_interface::break_web(uint32_t, bool leave) {
  // Both hands are tried, whatever the first answers.
  const bool released_0 = release_web(0, 0, leave);
  const bool released_1 = release_web(1, 0, leave);
  web_state_time = 0.0f;
  return released_0 || released_1;
}

void quellan_dvx_player_interface::release_web_kept(int32_t hand, uint32_t mode) {
  release_web_with_mode(hand, mode, true);
}

void quellan_dvx_player_interface::hide_web_dangles() {
  for (web_dangle* d : web_dangles)
    if (d != nullptr) d->hide();
}

bool quellan_dvx_player_interface::get_out_web_target(vector3d* out) const {
  if (out == nullptr) return false;
  for (const web_line* w : webs)
    if (w != nullptr && w->line_out()) {
      *out = w->target;
      return true;
    }
  return false;
}

void quellan_dvx_player_interface::set_up_web_polytube(entity_base* polytube, float length) {
  if (webs[0] == nullptr) return;
  hero_world().polytube_web_set_up(&webs[0]->strand, polytube, length);
}

void quellan_dvx_player_interface::set_suit_mode(float change_time, bool black) {
  black_suit = black ? 1 : 0;
  suit_change_time = change_time;
  suit_change_time_left = change_time;
  static const string_hash black_set(hero_black_suit_behaviours);
  static const string_hash red_set(hero_red_suit_behaviours);
  hero_world().apply_meter_behaviours(black ? black_set : red_set);
  hero_world().on_suit_changed(black);
}

void quellan_dvx_player_interface::lock_suit(bool lock, bool black) {
  if (black == (black_suit != 0)) {
    suit_locked = lock ? 1 : 0;
    return;
  }
  if (lock) {
    // The change itself is refused while locked.
    suit_locked = 0;
    change_suit();
    suit_locked = 1;
    return;
  }
  // Unlocking while the other suit is worn does not change the suit.
  suit_locked = 0;
}

void quellan_dvx_player_interface::tick_suit_change(float dt) {
  if (dt <= 0.0f) return;
  suit_change_time_left = dt < suit_change_time_left ? suit_change_time_left - dt : 0.0f;
}
