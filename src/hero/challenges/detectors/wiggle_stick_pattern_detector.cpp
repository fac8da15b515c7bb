/*
 * Sorts one stick's position into a sector each frame and turns left-right alternation into steps
 * of the base pattern detector. start picks the stick and binds the quit control, update
 * classifies and dispatches to the base's step, idle or hold handling, and stop lets go of both.
 * Between frames expected_side holds what counts next: centre until the first sideways push, then
 * one named side.
 */
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"

#include "hero/challenges/pad_control_ids.h"
#include "hwospc/input/input_frame.h"

bool input_plays_on_keyboard() { return g_input_frame.plays_on_keyboard; }

wiggle_stick_pattern_detector::wiggle_stick_pattern_detector()
    : axis(nullptr), expected_side(sector_centre), step_timer(-1.0f) {
  quit_control.clear();
}

wiggle_stick_pattern_detector::~wiggle_stick_pattern_detector() { quit_control.release_children(); }

void wiggle_stick_pattern_detector::post_unmash() {
  // The loaded control's child words are pointers of another run.
  quit_control.reset();
  axis = nullptr;
  controller_button_pattern_detector::post_unmash();
}

void wiggle_stick_pattern_detector::release_members() {
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

void wiggle_stick_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  // The keyboard's stick is the mouse, which drives the right stick's slots.
  axis = input_plays_on_keyboard() ? axes[1] : axes[0];
  expected_side = sector_centre;
  step_timer = -1.0f;
}

void wiggle_stick_pattern_detector::stop() {
  axis = nullptr;
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void wiggle_stick_pattern_detector::create_prompts() { create_stick_prompt(axis, glyph_anim_clockwise); }

void wiggle_stick_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  quit_control.update(dt, false, false);
  const int32_t s = classify_stick(axis, quit_control);
  if (s == sector_quit) {
    quit_pressed = 1;
    idle_time = idle_limit + 1.0f;
  } else if (s == sector_centre) {
    tick_idle(dt);
  } else {
    const bool sideways = s == sector_left || s == sector_right;
    // From centre, left is accepted and right expected; left again fails both tests and goes to
    // tick_hold, while right steps and expects left.
    if (s == expected_side || (expected_side == sector_centre && sideways)) {
      on_step();
      step_timer = 0.0f;
      expected_side = s == sector_left ? sector_right : sector_left;
    } else {
      tick_hold(dt);
    }
  }
  // Also runs in the step's own frame, so a step at dt 0.125 leaves 0.125 here; the -1 of a fresh
  // start fails the test and stays.
  if (step_timer >= 0.0f) step_timer += dt;
}
