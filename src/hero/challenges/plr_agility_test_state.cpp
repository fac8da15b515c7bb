/*
 * Plays a chain of animations and judges the player's presses against a time window in each.
 * activate takes the request and copies its lists; each frame_advance updates the controls, counts
 * presses, decides failure or completion and requests the next animation; deactivate restores
 * normal time. The window checks read layer 0 through timing. animation_requested keeps them
 * closed for the rest of a frame that asked for an animation, and window_was_open carries the
 * window's state into the next frame.
 */
#include "hero/challenges/plr_agility_test_state.h"

#include <cstdlib>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "hero/interface/hero_hud.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/interface/hero_world.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/states/hero_state_support.h"

using namespace hero_state;

uint32_t gamepad_button_from_input_index(uint32_t index) {
  // Indexes 0-7 are stick directions, with right before left, and 8-15 are buttons; index 9, for
  // example, gives control 3, circle.
  static constexpr uint32_t ids[agility_button_count] = {13, 14, 16, 15, 17, 18, 20, 19, 1, 3, 2, 4, 8, 5, 9, 6};
  return index < agility_button_count ? ids[index] : 1u;
}

int32_t agility_glyph_for_control(uint32_t id) {
  // Each glyph equals the control's index in the ids list above, so the two must change together:
  // control 3 sits at index 9 and gets glyph 9. Control 1, at index 8, is served by the default.
  switch (id) {
    case 2: return 10;
    case 3: return 9;
    case 4: return 11;
    case 5: return 13;
    case 6: return 15;
    case 8: return 12;
    case 9: return 14;
    case 13: return 0;
    case 14: return 1;
    case 15: return 3;
    case 16: return 2;
    case 17: return 4;
    case 18: return 5;
    case 19: return 7;
    case 20: return 6;
    default: return 8;
  }
}

plr_agility_test_state::plr_agility_test_state()
    : request(nullptr),
      step(0),
      last_button(agility_no_button),
      presses_done(0),
      failed(0),
      animation_requested(0),
      step_complete(0),
      window_was_open(0) {}

uint32_t plr_agility_test_state::step_count() const {
  // Names come in pairs, the step's animation and then its failure animation, so four names make
  // two steps and an odd last name is not counted.
  return request != nullptr ? request->step_names.size() / 2 : 0;
}

string_hash plr_agility_test_state::step_name(uint32_t s) const {
  if (request == nullptr || 2 * s >= request->step_names.size()) return string_hash(0u);
  return string_hash(request->step_names[2 * s]);
}

string_hash plr_agility_test_state::step_failure_name(uint32_t s) const {
  if (request == nullptr || 2 * s + 1 >= request->step_names.size()) return string_hash(0u);
  return string_hash(request->step_names[2 * s + 1]);
}

uint32_t plr_agility_test_state::get_press_count(uint32_t s) const {
  return s < press_counts.size() ? press_counts[s] : 0u;
}

uint32_t plr_agility_test_state::get_button(uint32_t s, uint32_t press) const {
  if (press_counts.empty() || buttons.empty() || s >= press_counts.size()) return agility_no_button;
  // All steps' presses lie in one flat list. With counts {1, 2}, step 1 press 1 is at 1 + 1 = 2.
  // The press is not checked against its own step's count, so callers must keep it below that, or
  // they read a later step's button.
  size_t at = press;
  for (uint32_t i = 0; i < s; ++i) at += press_counts[i];
  return at < buttons.size() ? buttons[at] : agility_no_button;
}

float plr_agility_test_state::get_window_start(uint32_t s) const {
  return s < step_count() && s < window_starts.size() ? window_starts[s] : -1.0f;
}
float plr_agility_test_state::get_window_end(uint32_t s) const {
  return s < step_count() && s < window_ends.size() ? window_ends[s] : -1.0f;
}

bool plr_agility_test_state::timing(float* length, float* elapsed) const {
  const als_inode* als = als_for(*this);
  // The outputs stay unset on this path, so callers must test the result before reading them.
  if (als == nullptr) return false;
  *length = als->get_layer_anim_duration(0);
  *elapsed = als->get_layer_anim_progress(0) * *length;
  return true;
}

bool plr_agility_test_state::is_animation_done() const {
  float length, elapsed;
  return timing(&length, &elapsed) && length <= elapsed;
}

// Window times are offsets from the animation's end: with length 2 and start -1 the window opens
// at 1 second. There is no upper bound here; is_window_expired watches the end.
bool plr_agility_test_state::is_window_open() const {
  float length, elapsed;
  if (failed || animation_requested || step_complete || !timing(&length, &elapsed)) return false;
  return length + get_window_start(step) <= elapsed;
}

bool plr_agility_test_state::is_window_expired() const {
  float length, elapsed;
  if (animation_requested || step_complete || !timing(&length, &elapsed)) return false;
  return length + get_window_end(step) <= elapsed;
}

// Unlike is_window_open this ignores failed, which lets the widget show its failed look until the
// window ends.
bool plr_agility_test_state::is_window_active() const {
  float length, elapsed;
  if (animation_requested || step_complete || !timing(&length, &elapsed)) return false;
  return length + get_window_start(step) <= elapsed && elapsed < length + get_window_end(step);
}

bool plr_agility_test_state::control_pressed(uint32_t id) const {
  if (request == nullptr || request->controls == nullptr || id >= hero_agility_control_count) return false;
  return request->controls[id].is_pressed_enabled();
}

bool plr_agility_test_state::is_required_button_pressed() const {
  return control_pressed(get_button(step, presses_done));
}

bool plr_agility_test_state::is_wrong_button_pressed() const {
  // With all presses made no button is required any more, so none can be wrong.
  if (presses_done == get_press_count(step)) return false;
  const uint32_t required = get_button(step, presses_done);
  for (uint32_t i = 0; i < agility_button_count; ++i) {
    const uint32_t id = gamepad_button_from_input_index(i);
    // The button accepted last is exempt, so its press does not fail the test while the next
    // button is awaited.
    if (id == required || id == last_button) continue;
    if (control_pressed(id)) return true;
  }
  return false;
}

void plr_agility_test_state::request_animation(string_hash name, bool force) {
  if (als_inode* als = als_for(*this)) als->request_state(name, 0, 0, false, force, 0);
  // Set even without an animation node; the window checks then report false until frame_advance
  // clears it.
  animation_requested = 1;
}

void plr_agility_test_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  announce_hero_state(this, get_actor());
  quellan_dvx_player_interface* pi = player_for(*this);
  // Without a request step_count is 0, and frame_advance goes straight to its ending branch.
  request = pi != nullptr ? static_cast<hero_agility_test*>(pi->clear_agility_test()) : nullptr;
  if (pi != nullptr) {
    hero_agility_controls(*pi);  // made with the interface; made now if it had none
    quell_reflexes& reflexes = player_reflexes(*pi);
    quell_reflexes_end(reflexes, false);
    reflexes.lock = reflexes_lock_off;
    quellsense_hold_off(*pi);
  }
  step = 0;
  request_animation(step_name(0), true);

  const uint32_t steps = step_count();
  press_counts.clear();
  buttons.clear();
  // Both lists are needed: a request with buttons {8, 9} but no counts gets counts {1, 1} and
  // random buttons.
  if (request == nullptr || request->press_counts.empty() || request->buttons.empty()) {
    // One press a step, of a button drawn at random.
    press_counts.assign(steps, 1u);
    for (uint32_t i = 0; i < steps; ++i)
      buttons.push_back(gamepad_button_from_input_index(static_cast<uint32_t>(std::rand()) % agility_button_count));
  } else {
    for (uint32_t c : request->press_counts) press_counts.push_back(c);
    // The request holds button indexes, the state control ids: {8, 9, 10} becomes {1, 3, 2}.
    for (uint32_t b : request->buttons) buttons.push_back(gamepad_button_from_input_index(b));
  }
  // By default the window is the last second of each step's animation.
  window_starts.clear();
  window_ends.clear();
  // Starts and ends are defaulted separately, so a request may give just one of them.
  if (request != nullptr && !request->window_starts.empty())
    for (float v : request->window_starts) window_starts.push_back(v);
  else
    window_starts.assign(steps, -1.0f);
  if (request != nullptr && !request->window_ends.empty())
    for (float v : request->window_ends) window_ends.push_back(v);
  else
    window_ends.assign(steps, 0.0f);

  hero_hud().set_visible(false);
  last_button = agility_no_button;
  presses_done = 0;
  failed = 0;
  step_complete = 0;
  window_was_open = 0;
  hero_world().set_game_time_scale(request != nullptr ? request->time_dilation : 1.0f);
}

void plr_agility_test_state::deactivate(const state_graph_node* next) {
  press_counts = {};
  buttons = {};
  window_starts = {};
  window_ends = {};
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    quell_reflexes& reflexes = player_reflexes(*pi);
    quell_reflexes_end(reflexes, false);
    reflexes.lock = reflexes_lock_free;
    quellsense_release(*pi);
  }
  // Success leaves the slow-down running, so it has to end here; the failure path has already
  // reset it.
  hero_world().set_game_time_scale(1.0f);
  hero_hud().set_visible(false);
  enhanced_state::deactivate(next);
}

void plr_agility_test_state::count_presses() {
  // Two presses of different buttons may land in one frame: after a press
  // the next one is checked at once unless it is the same button.
  for (;;) {
    // window_was_open demands a window already active at the end of the previous frame, so a press
    // in the very frame it opens is not counted.
    if (!(window_was_open && is_window_open() && presses_done < get_press_count(step) &&
          is_required_button_pressed()))
      return;
    const uint32_t pressed = get_button(step, presses_done);
    last_button = pressed;
    ++presses_done;
    if (presses_done >= get_press_count(step)) return;
    const uint32_t next = get_button(step, presses_done);
    hero_hud().set_button_glyph(agility_glyph_for_control(next));
    hero_hud().set_visible(false);
    hero_hud().set_visible(true);
    // The control still reads as pressed in this frame, so looping on would count one press twice
    // for buttons such as {1, 1}.
    if (next == pressed) return;
  }
}

void plr_agility_test_state::update_widget() {
  const hero_hud_services& w = hero_hud();
  if (is_window_active() && step < step_count()) {
    // The glyph is set only when the widget comes up; later changes within a step are made by
    // count_presses.
    if (!failed && !w.is_visible()) {
      w.set_button_glyph(agility_glyph_for_control(get_button(step, presses_done)));
      w.set_visible(true);
    }
    if (failed && !w.is_failed()) w.set_failed(true);
  } else {
    w.set_visible(false);
  }
}

uint32_t plr_agility_test_state::frame_advance(float dt) {
  uint32_t exit = enhanced_state::frame_advance(dt);
  if (request != nullptr && request->controls != nullptr) {
    // Control 0 is the null control: it is cleared by hand instead of being updated from input, so
    // it never reads as down or pressed.
    game_control& none = request->controls[0];
    none.value = none.previous_value = none.analog = none.previous_analog = 0.0f;
    none.held_time = none.last_held_time = none.tap_timer = none.press_delay_timer = 0.0f;
    none.flags &= static_cast<uint16_t>(~(game_control::flag_down | game_control::flag_pressed |
                                          game_control::flag_released));
    none.press_threshold = 0.4f;
    // Must come before count_presses, which would otherwise judge the previous frame's input.
    for (uint32_t id = 1; id < hero_agility_control_count; ++id) request->controls[id].update(dt, false, false);
  }
  actor* hero = get_actor();
  if (exit == NO_EXIT) {
    const uint32_t steps = step_count();
    // Both outcomes end here once the last requested animation has played. The exit code is the
    // same for both; only the event tells them apart.
    if (step >= steps) {
      if (is_animation_done()) {
        if (hero != nullptr) hero->raise_event(failed ? event_id::AGILITY_TEST_FAILURE : event_id::AGILITY_TEST_SUCCESS);
        exit = EXIT_WITH_SUCCESS;
      }
    } else {
      // Counting comes before the wrong-button check: it moves the requirement on and records
      // last_button, so the press just accepted is not taken for a wrong one.
      count_presses();
      const bool open = window_was_open && is_window_open();
      // Wrong buttons matter only in an open window, so earlier presses are ignored. A completed
      // step cannot expire.
      if (is_window_expired() || (open && is_wrong_button_pressed())) failed = 1;
      if (failed && is_animation_done()) {
        hero_world().set_game_time_scale(1.0f);
        request_animation(step_failure_name(step), true);
        // Set after the failure name was read with the failing step; it skips the remaining steps
        // and leads to the ending branch.
        step = steps;
      } else if (step_complete && is_animation_done()) {
        // Must precede step_name, which would otherwise name the animation that has just finished.
        ++step;
        last_button = agility_no_button;
        presses_done = 0;
        request_animation(step_name(step), false);
        step_complete = 0;
      } else if (window_was_open && is_window_open() && presses_done == get_press_count(step)) {
        // The step only moves on when its animation ends; until then this flag closes the window.
        // A step with a press count of 0 gets here without any press.
        step_complete = 1;
        if (hero != nullptr) hero->raise_event(event_id::AGILITY_TEST_HIT_BUTTON_SUCCESS);
      }
    }
    update_widget();
    const bool shown = is_window_open() && step < step_count() && !failed && !animation_requested;
    if (hero != nullptr)
      hero->raise_event(shown ? event_id::AGILITY_TEST_BUTTON_SHOWN : event_id::AGILITY_TEST_BUTTON_NOT_SHOWN);
    // Cleared only after the widget and the shown event have used it, so a frame that requested an
    // animation reports no button shown.
    animation_requested = 0;
  }
  // Taken last, so that everything above still saw the previous frame's value.
  window_was_open = is_window_active() ? 1 : 0;
  return exit;
}
