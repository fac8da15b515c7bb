// One countdown timer of an actor, tied to the AI flag of its name: the flag
// is set while the timer runs and cleared when it runs out or is stopped, so
// rules test a running timer like any flag. Its value may be mirrored into a
// float variable of the actor's basic AI node. The pool of 32 records lives
// in the actor's AI core.
#pragma once

#include <cstdint>

#include "ai/slim/slim_option_vars.h"

struct ai_core;

struct ai_flag_timer {
  uint8_t active = 0;
  float value = 0.0f;      // seconds left; the elapsed time when counting up
  uint32_t name = 0;       // string_hash of the name, also the AI flag's name
  float duration_constant = -1.0f;
  slim::float_option_var duration{-1.0f};  // what it was started with
  uint32_t mirror = 0;     // float variable receiving the value; 0 for none
  ai_core* owner = nullptr;
  uint8_t counts_up = 0;
  int32_t slot = -1;       // in the owner's pool; -1 when free

  // Fills the record and runs it: the duration resolved on the owner's
  // basic AI node (a negative one counts up from 0), the flag set, the
  // mirror written.
  void start(uint32_t timer_name, const slim::float_option_var& timer_duration, uint32_t mirror_variable,
             ai_core* timer_owner);
  // Runs again from the duration resolved anew (negative: 0); counting up
  // stays as it was.
  void restart();
  // Ends it: value 0.0, the flag cleared, the mirror written (0.0); then the
  // record is idle.
  void stop();
  // Counts by dt; a countdown that drops below zero stops. The mirror
  // follows the value.
  void step(float dt);
};
