// The swing button's hold on the webs: once a frame the button's state
// moves the web phase (let go of a line, shoot the other, let go of both),
// and the action the phase change queued then attaches the new line or,
// when no anchor can be had, takes the phase change back.

#include <cmath>

#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/swing/plr_loco_swing_state.h"

namespace {

// How long a freshly attached web keeps the next one from being queued.
constexpr float web_fire_wait = 0.5f;
// The web shot's suppression bit: while set, letting the button go lets
// go of every line at once.
constexpr uint32_t web_shot_release_all = 1;
// A press counts only on a control that is not switched off; a
// suppressed one still counts.
constexpr uint16_t press_blocking_bits = game_control::flag_disabled | game_control::flag_disabled_2;

}  // namespace

void plr_loco_swing_state::read_web_input(float) {
  if (hero == nullptr) return;
  const game_control* c = swing_control;
  const bool held = c != nullptr && c->is_down(true);
  const bool pressed =
      c != nullptr && (c->flags & press_blocking_bits) == 0 && (c->flags & game_control::flag_pressed) != 0;

  // release_1: let go of line 1 (read in phases 1 and 3); release_0: of
  // line 0 (phases 2 and 3). Without the suppression, letting go keeps the
  // swing hand's line and drops the other.
  bool release_1 = false;
  bool release_0 = false;
  if (hero->has_ability_bits(web_shot_release_all)) {
    release_1 = release_0 = !held;
  } else if (!held) {
    const bool hand_0 = hero->get_swing_hand() == 0;
    release_1 = hand_0;
    release_0 = !hand_0;
  }

  switch (web_phase) {
    case 1:
      if (release_1) {
        set_web_phase(pressed ? 2 : 0);
      } else if (pressed) {
        set_web_phase(3);
      }
      break;
    case 2:
      if (release_0) {
        set_web_phase(pressed ? 1 : 0);
      } else if (pressed) {
        set_web_phase(3);
      }
      break;
    case 3:
      if (release_0 && release_1) {
        set_web_phase(0);
      } else if (release_0) {
        set_web_phase(1);
      } else if (release_1) {
        set_web_phase(2);
      } else if (pressed) {
        set_web_phase(3);
      }
      break;
    default:
      break;
  }
}

void plr_loco_swing_state::update_web_action(float dt) {
  if (web_action == 1 || web_action == 2) {
    if (hero != nullptr && hero->try_start_swing()) {
      hero->attach_swing_web(hero->get_web(hero->get_swing_hand()), hero->get_current_anchor());
      if (actor* a = get_actor()) a->raise_event(event_id::TD_SWING);
      web_fire_timer.remaining = web_fire_wait;
      set_web_action(3);
    } else {
      // No anchor (or no swing now): the phase change the request came
      // with is taken back.
      set_web_phase(previous_web_phase);
      set_web_action(0);
    }
    return;
  }
  if (web_action == 3) {
    web_fire_timer.remaining = std::fmax(web_fire_timer.remaining - dt, 0.0f);
    if (web_fire_timer.remaining <= 0.0f) set_web_action(0);
    return;
  }
  // Nothing pending, or a word no action uses: none.
  previous_web_action = web_action;
  web_action = 0;
}
