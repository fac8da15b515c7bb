/*
 * Rewards pressing two buttons in turn. update refreshes the controls, classify_buttons reduces
 * them to one outcome, and last_pressed decides whether a single press is a step (the other button
 * than last time) or a miss (the same one again). The prompts mirror this with two looping glyphs,
 * the second started half an animation after the first; create_prompts sets that delay and
 * update_prompts runs it down.
 */
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"

#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/player_interface/player_interface_frame.h"

namespace {

constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;

// Either disable flag silences a control, whatever its pressed flag says.
bool pressed(const game_control& c) {
  return (c.flags & disabled) == 0 && (c.flags & game_control::flag_pressed) != 0;
}

int32_t anim_of(const game_control& c) {
  return face_button_anim_for_control(c.source, (c.flags & game_control::flag_inverted) != 0);
}

}  // namespace

square_circle_alternator_pattern_detector::square_circle_alternator_pattern_detector()
    : last_pressed(pressed_none), unused_bytes{}, pad_{}, second_glyph_delay(0.0f) {
  first_control.clear();
  second_control.clear();
  quit_control.clear();
  for (auto& c : unused_controls) c.clear();
}

square_circle_alternator_pattern_detector::~square_circle_alternator_pattern_detector() {
  first_control.release_children();
  second_control.release_children();
  quit_control.release_children();
  for (auto& c : unused_controls) c.release_children();
}

void square_circle_alternator_pattern_detector::post_unmash() {
  // The loaded controls' child words are pointers of another run.
  first_control.reset();
  second_control.reset();
  quit_control.reset();
  for (auto& c : unused_controls) c.reset();
  controller_button_pattern_detector::post_unmash();
}

void square_circle_alternator_pattern_detector::release_members() {
  first_control.release_children();
  second_control.release_children();
  quit_control.release_children();
  for (auto& c : unused_controls) c.release_children();
  controller_button_pattern_detector::release_members();
}

void square_circle_alternator_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  // With no last button, the first press of either one counts as a step.
  last_pressed = pressed_none;
  second_glyph_delay = 0.0f;
  bind_to_command(first_control, command_strength_left);
  bind_to_command(second_control, command_strength_right);
  bind_to_command(quit_control, command_strength_quit);
}

void square_circle_alternator_pattern_detector::stop() {
  last_pressed = pressed_none;
  unbind_control(first_control);
  unbind_control(second_control);
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

// Roles other than 1, 2 and 5 are ignored. A rebound control is given its own press delay again.
void square_circle_alternator_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 1) bind_control(first_control, control_id, first_control.press_delay);
  if (role == 2) bind_control(second_control, control_id, second_control.press_delay);
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

int32_t square_circle_alternator_pattern_detector::classify_buttons() const {
  // Quit is tested first, so it wins over presses of the other two; while quitting is not allowed
  // the quit button is passed over and those two are still read.
  if (quit_allowed && pressed(quit_control)) return pressed_quit;
  const bool first = pressed(first_control), second = pressed(second_control);
  if (first && second) return pressed_both;
  if (first) return pressed_first;
  if (second) return pressed_second;
  return pressed_none;
}

void square_circle_alternator_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  first_control.update(dt, false, false);
  second_control.update(dt, false, false);
  quit_control.update(dt, false, false);
  switch (const int32_t b = classify_buttons()) {
    case pressed_none:
      tick_idle(dt);
      break;
    case pressed_first:
    case pressed_second:
      // First, second, first gives three steps; first, first gives a step and a miss. Frames with
      // no press or with both leave last_pressed alone, so a pause between two presses of the same
      // button does not turn the second into a step.
      if (b != last_pressed) {
        last_pressed = b;
        on_step();
      } else {
        on_miss(dt);
      }
      break;
    case pressed_both:
      // Mashing both at once is no alternation: one frame's decay, though
      // the player is not idle.
      idle_time = 0.0f;
      on_miss(dt);
      break;
    default:
      // Only pressed_quit gets here. The idle time is put past idle_limit at once instead of being
      // left to build up.
      idle_time = idle_limit + 1.0f;
      quit_pressed = 1;
      break;
  }
}

void square_circle_alternator_pattern_detector::create_prompts() {
  const int32_t first = face_button_glyph_for_control(first_control.source);
  const int32_t second = face_button_glyph_for_control(second_control.source);
  // Both glyphs are needed: if either button has none, the function leaves before removing the
  // prompts already on screen.
  if (!face_buttons_exist() || first < 0 || second < 0) return;
  const interfaces_ui_services& fb = interfaces_ui();
  fb.remove_all_game_buttons();
  const int32_t id0 = fb.show_game_button(first, -1.0f, 0.0f);
  const int32_t id1 = fb.show_game_button(second, -1.0f, 0.0f);
  prompt_ids[0] = id0;
  prompt_ids[1] = id1;
  // Kept because update_prompts needs them to start the second glyph and to restart either one.
  prompt_anims[0] = anim_of(first_control);
  prompt_anims[1] = anim_of(second_control);
  // Only the first glyph starts now; the second follows half its length
  // later (update_prompts), so the two pulse in turn as the presses should.
  fb.play_game_button_anim(id0, prompt_anims[0], true, 0);
  // A one-second animation gives a delay of 0.5 s.
  second_glyph_delay = fb.get_game_button_anim_length(id0) * 0.5f;
  // Both glyphs get the same place, speed and scale; the delay alone sets them apart.
  for (int32_t id : {id0, id1}) {
    fb.set_game_button_pos(id, prompt_x, prompt_y);
    fb.set_game_button_anim_speed(id, prompt_anim_speed);
    fb.set_game_button_scale(id, 1.0f);
  }
}

// The frame time passed in is not read; the delay runs on the world clock's frame time.
void square_circle_alternator_pattern_detector::update_prompts(float) {
  if (face_buttons_exist()) {
    const interfaces_ui_services& fb = interfaces_ui();
    for (int i = 0; i < 2; ++i) {
      // A negative id marks a prompt that is not shown.
      if (prompt_ids[i] < 0) continue;
      // With a delay of 0.5 s and frames of 0.125 s, the first four calls skip the second glyph
      // and the fifth starts it.
      if (i == 1 && second_glyph_delay > 0.0f) continue;
      if (!fb.is_game_button_anim_playing(prompt_ids[i])) fb.play_game_button_anim(prompt_ids[i], prompt_anims[i], true, 0);
    }
  }
  // Taken off after the loop, so the first call still sees the whole delay. It goes on falling
  // below zero, which changes nothing, as the loop only asks whether it is above zero.
  second_glyph_delay -= hero_world().clock_frame_time();
}
