/*
 * Turns the circling of a stick into steps and misses. Each update sorts the stick into a sector
 * and compares it with the sector of the update before: a change that follows the rotation table
 * is a step, and another change between directions is a miss. The centre counts as idling, and the
 * quit control ends the wait at once.
 */
#include "hero/challenges/swirling_stick_pattern_detector.h"

swirling_stick_pattern_detector::swirling_stick_pattern_detector()
    : axis(nullptr), last_sector(0), rotation{}, step_timer(-1.0f) {
  quit_control.clear();
}

swirling_stick_pattern_detector::~swirling_stick_pattern_detector() { quit_control.release_children(); }

void swirling_stick_pattern_detector::post_unmash() {
  // The loaded control's child words are pointers of another run.
  quit_control.reset();
  axis = nullptr;
  controller_button_pattern_detector::post_unmash();
}

void swirling_stick_pattern_detector::release_members() {
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

// Entry i is the sector the stick must come from for sector i to count as a step. The
// counter-clockwise table holds the opposite of each clockwise entry.
void swirling_stick_pattern_detector::fill_rotation(int32_t table[4], bool counter_clockwise) {
  static constexpr int32_t clockwise[4] = {sector_left, sector_right, sector_down, sector_up};
  static constexpr int32_t counter[4] = {sector_right, sector_left, sector_up, sector_down};
  for (int i = 0; i < 4; ++i) table[i] = counter_clockwise ? counter[i] : clockwise[i];
}

void swirling_stick_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  axis = axes[0];
  set_rotation(false);
  step_timer = -1.0f;
}

void swirling_stick_pattern_detector::stop() {
  axis = nullptr;
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void swirling_stick_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

void swirling_stick_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  quit_control.update(dt, false, false);
  const int32_t s = classify_stick(axis, quit_control);
  if (s == sector_quit) quit_pressed = 1;
  if (s == last_sector) {
    tick_hold(dt);
  } else if (s <= sector_right) {
    if (last_sector == rotation[s]) {
      on_step();
      step_timer = 0.0f;
    } else if (last_sector != sector_centre) {
      // Coming out of the centre costs nothing.
      on_miss(dt);
      step_timer = -1.0f;
    }
  } else if (s == sector_quit) {
    // Puts the idle time past its limit at once. This happens only on the first frame of quit;
    // while it is held, the sector equals the last one and the hold branch runs.
    idle_time = idle_limit + 1.0f;
  } else {
    tick_idle(dt);
  }
  last_sector = s;
  // A negative timer is stopped. A step sets it to 0, so it already reads dt when that update
  // ends.
  if (step_timer >= 0.0f) step_timer += dt;
}

void swirling_stick_pattern_detector::on_miss(float dt) {
  // The loss grows with progress: with progress 1, maximum 2, scale 1, base 0.5 and dt 0.1 it is
  // (0.5 + 0.5) * 0.1 = 0.1.
  progress -= (progress / max_progress * decay_scale + decay_base) * dt;
  if (progress < -max_progress) progress = -max_progress;
  progressed = 0;
}

dual_swirling_stick_pattern_detector::dual_swirling_stick_pattern_detector()
    : left_axis(nullptr),
      right_axis(nullptr),
      last_left_sector(0),
      last_right_sector(0),
      left_rotation{},
      right_rotation{},
      combined(0),
      pad_combined{} {
  quit_control.clear();
}
