/*
 * Turns the sector sequence of one stick into a signed progress. Each update sorts the stick into
 * a sector and compares it with the last one, using tables whose entry for a sector is the one
 * that must come before it. The first matching pair fixes the direction, later ones step, and a
 * wrong turn decays the progress and opens the direction again. start must run before update,
 * because it picks the axis and fills the tables.
 */
#include "hero/challenges/detectors/bi_directional_swirling_stick_pattern_detector.h"

#include <cmath>

#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"

bi_directional_swirling_stick_pattern_detector::bi_directional_swirling_stick_pattern_detector()
    : axis(nullptr),
      last_sector(0),
      forward_rotation{},
      reverse_rotation{},
      direction(undecided),
      step_timer(-1.0f) {
  quit_control.clear();
}

bi_directional_swirling_stick_pattern_detector::~bi_directional_swirling_stick_pattern_detector() {
  quit_control.release_children();
}

void bi_directional_swirling_stick_pattern_detector::post_unmash() {
  // The loaded control's child words are pointers of another run.
  quit_control.reset();
  // The base's post_unmash replaces the loaded axes, so a pointer to one of them must not outlive
  // it; start picks the new one.
  axis = nullptr;
  controller_button_pattern_detector::post_unmash();
}

void bi_directional_swirling_stick_pattern_detector::release_members() {
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

void bi_directional_swirling_stick_pattern_detector::start(generic_interface* new_owner) {
  // Comes first, since it stops a detector that still has an owner, and that would undo the
  // binding and the axis set below.
  controller_button_pattern_detector::start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  axis = axes[0];
  direction = undecided;
  swirling_stick_pattern_detector::fill_rotation(forward_rotation, false);
  swirling_stick_pattern_detector::fill_rotation(reverse_rotation, true);
  step_timer = -1.0f;
}

void bi_directional_swirling_stick_pattern_detector::stop() {
  axis = nullptr;
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void bi_directional_swirling_stick_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

void bi_directional_swirling_stick_pattern_detector::create_prompts() {
  create_stick_prompt(axis, glyph_anim_clockwise);
}

void bi_directional_swirling_stick_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  quit_control.update(dt, false, false);
  const int32_t s = classify_stick(axis, quit_control);
  if (s == sector_quit) quit_pressed = 1;
  if (s == last_sector) {
    tick_hold(dt);
  } else if (s <= sector_right) {
    if (direction == undecided) {
      // The deciding step turns the progress to the direction's sign but
      // gains nothing itself.
      if (last_sector == forward_rotation[s]) {
        direction = forward;
        if (progress < 0.0f) progress = -progress;
        step_timer = 0.0f;
      } else if (last_sector == reverse_rotation[s]) {
        direction = reverse;
        if (progress > 0.0f) progress = -progress;
        step_timer = 0.0f;
      }
    } else {
      const int32_t* table = direction == forward ? forward_rotation : reverse_rotation;
      if (last_sector == table[s]) {
        on_step();
        step_timer = 0.0f;
      } else if (last_sector != sector_centre) {
        // A turn to a sector that does not follow the last one is a miss at once; coming out of
        // the centre is neither step nor miss and keeps the direction.
        on_miss(dt);
        direction = undecided;
        step_timer = -1.0f;
      }
    }
  } else if (s == sector_quit) {
    // Already past the limit, so the next idle frame decays without the usual wait.
    idle_time = idle_limit + 1.0f;
  } else {
    tick_idle(dt);
  }
  last_sector = s;
  // A step in this frame has just set zero and so ends it at dt; -1 stays untouched.
  if (step_timer >= 0.0f) step_timer += dt;
}

void bi_directional_swirling_stick_pattern_detector::on_step() {
  idle_time = 0.0f;
  hold_time = 0.0f;
  if (direction == forward) {
    progress += progress_step;
    if (progress > max_progress) progress = max_progress;
  } else if (direction == reverse) {
    progress -= progress_step;
    if (progress < -max_progress) progress = -max_progress;
  }
  progressed = 1;
}

void bi_directional_swirling_stick_pattern_detector::on_miss(float dt) {
  // The rate follows the progress's size, not its sign: with the signed
  // ratio a reverse progress beyond -decay_base / decay_scale of the
  // maximum would grow away from zero on every miss.
  const float amount = (std::fabs(progress) / max_progress * decay_scale + decay_base) * dt;
  // From 0.001 an amount of 0.00802 stops at 0 instead of crossing over; zero itself takes the
  // second branch and is brought back to 0.
  if (progress > 0.0f) {
    progress -= amount;
    if (progress < 0.0f) progress = 0.0f;
  } else {
    progress += amount;
    if (progress > 0.0f) progress = 0.0f;
  }
  progressed = 0;
}
