// The input challenges' detectors of button and stick patterns: a progress
// value that correct steps raise and idling lets decay.
//
// TODO(hero): the detection steps, the prompts, the axes and the kinds
// (swirling_stick_pattern_detector.h and button_masher_pattern_detector.h
// hold the start of some; the alternator, push away, pull back, wiggle and
// bi-directional kinds are still to come), their fix-up, and binding them to
// the class registry.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class game_axis;
class generic_interface;

class controller_button_pattern_detector : public mash_virtual_base {
  MASH_CLASS(controller_button_pattern_detector, "controller_button_pattern_detector", mash_virtual_base)

 public:
  // The settings a detector starts with when made at run time.
  controller_button_pattern_detector();

  virtual bool set_progressed(bool on) {
    progressed = on;
    return on;
  }
  virtual void set_quit_allowed(const bool* on) { quit_allowed = *on; }
  virtual bool is_quit_allowed() const { return quit_allowed != 0; }
  virtual float get_progress() const { return progress; }

  float progress_step;
  float decay_base;
  float decay_scale;
  uint8_t progressed;
  uint8_t quit_pressed;
  uint8_t quit_allowed;
  uint8_t pad_;
  float progress;
  float max_progress;
  generic_interface* owner;  // the player interface while started
  float idle_time;
  float idle_limit;
  float hold_time;
  float hold_limit;
  float last_step_hold_time;
  int32_t prompt_ids[2];
  float prompt_anim_speed;
  int32_t prompt_anims[2];
  game_axis* axes[4];
};
