// The detector of one button pressed repeatedly; while cycling, the button
// asked for changes at each cycle interval.
//
// TODO(hero): start, stop, the detection step, the cycling prompts and the
// button choice, set_button, the fix-up, and binding it to the class
// registry.
#pragma once

#include <cstdint>

#include "hero/challenges/controller_button_pattern_detector.h"
#include "hero/player_interface/game_control.h"

class button_masher_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(button_masher_pattern_detector, "button_masher_pattern_detector", controller_button_pattern_detector)

 public:
  button_masher_pattern_detector();

  virtual bool is_cycling() const { return cycling != 0; }
  // Turning cycling on also stops quit presses being recognised.
  virtual void set_cycling(const bool* on) {
    cycling = *on;
    if (*on) quit_allowed = 0;
  }
  virtual float get_cycle_interval() const { return cycle_interval; }
  virtual void set_cycle_interval(const float* seconds) { cycle_interval = *seconds; }

  game_control action_control;
  game_control quit_control;
  uint8_t cycling;
  uint8_t pad_cycling[3];
  float cycle_interval;  // seconds
  float cycle_timer;
};
