/*
 * Raises the progress on each fresh press of one action button and lets it decay once no press has
 * come for longer than the idle limit. start binds the action and quit controls to the owner's
 * commands, and update reads both. Cycling runs apart from that, in update_prompts: when its timer
 * fills, a newly drawn button goes through set_button and the prompt is made again, so button and
 * glyph change together.
 */
#include "hero/challenges/detectors/button_masher_pattern_detector.h"

#include <cstdlib>
#include <initializer_list>

#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"

button_masher_pattern_detector::button_masher_pattern_detector()
    : cycling(0), pad_cycling{}, cycle_interval(1.0f), cycle_timer(0.0f) {
  action_control.clear();
  quit_control.clear();
}

button_masher_pattern_detector::~button_masher_pattern_detector() {
  action_control.release_children();
  quit_control.release_children();
}

void button_masher_pattern_detector::post_unmash() {
  // The loaded controls' child words are pointers of another run.
  action_control.reset();
  quit_control.reset();
  controller_button_pattern_detector::post_unmash();
}

void button_masher_pattern_detector::release_members() {
  action_control.release_children();
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

void button_masher_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  // Each start puts cycling back to its defaults, so set_cycling and set_cycle_interval last only
  // if called after it.
  cycling = 0;
  cycle_interval = 1.0f;
  cycle_timer = 0.0f;
  bind_to_command(action_control, command_strength_main);
  bind_to_command(quit_control, command_strength_quit);
}

void button_masher_pattern_detector::stop() {
  unbind_control(action_control);
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void button_masher_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 4) bind_control(action_control, control_id, action_control.press_delay);
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

void button_masher_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  action_control.update(dt, false, false);
  quit_control.update(dt, false, false);
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  auto pressed = [](const game_control& c) {
    return (c.flags & disabled) == 0 && (c.flags & game_control::flag_pressed) != 0;
  };
  // A quit in the same frame as a press wins.
  if (quit_allowed && pressed(quit_control)) {
    // Puts the idle clock over its limit, so the next frame with no press decays at once.
    idle_time = idle_limit + 1.0f;
    quit_pressed = 1;
  } else if (pressed(action_control)) {
    on_step();
  } else {
    tick_idle(dt);
  }
}

void button_masher_pattern_detector::create_prompts() {
  const int32_t glyph = face_button_glyph_for_control(action_control.source);
  // Returning before the removal leaves the screen as it was when the button has no glyph.
  if (!face_buttons_exist() || glyph < 0) return;
  interfaces_ui().remove_all_game_buttons();
  const bool inverted = (action_control.flags & game_control::flag_inverted) != 0;
  show_prompt(0, glyph, face_button_anim_for_control(action_control.source, inverted), prompt_x, prompt_y);
}

void button_masher_pattern_detector::update_prompts(float dt) {
  if (cycling) {
    cycle_timer += dt;
    // The excess is dropped, not carried over: at 0.3 s a frame and an interval of 1 s, a change
    // comes every 1.2 s.
    if (cycle_timer >= cycle_interval) {
      cycle_timer = 0.0f;
      // The control's source is its slot; the face buttons are slots 1-4.
      set_button(4, pick_random_button(action_control.source, true, false, false, false, false));
      create_prompts();
      return;
    }
  }
  controller_button_pattern_detector::update_prompts(dt);
}

uint32_t pick_random_button(uint32_t current, bool faces, bool shoulders, bool left_stick, bool right_stick,
                            bool pad) {
  // Room for all five groups of four; a further group needs a larger array.
  uint32_t candidates[20];
  uint32_t count = 0;
  auto add = [&](std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) candidates[count++] = id;
  };
  if (faces) add({1, 2, 3, 4});
  if (shoulders) add({8, 5, 9, 6});
  if (left_stick) add({13, 14, 15, 16});
  if (right_stick) add({17, 18, 19, 20});
  if (pad) add({21, 22, 23, 24});
  if (count == 0) return current;
  uint32_t pick = current;
  // A draw equal to current is thrown away; the bound keeps the loop finite, and the last draw is
  // returned if it runs out.
  for (int draw = 0; draw < 50; ++draw) {
    pick = candidates[static_cast<uint32_t>(rand()) % count];
    if (pick != current) return pick;
  }
  return pick;
}
