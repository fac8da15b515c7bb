// Time in behaviour machines: a float variable stepped by the frame time,
// the time in the current state, and the named countdown timers of the
// actor's AI core (their AI flag of the same name shows them running). Also
// the random sense and the command raising a named event on a target.
// Without an owner node each command here does nothing and each sense is
// false.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/strings/named_hash.h"

namespace slim {

// Steps a float variable by dt up or down, clamped only on the side it
// moves toward (and not at all when minimum equals maximum).
class slim_step_timer_command : public slim_command {
 public:
  slim_step_timer_command(const mString& command_name, uint32_t phase_mask, const char* variable_name,
                          const float_option_var& lo, const float_option_var& hi, const flag_option_var& up);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  float_option_var minimum;
  float_option_var maximum;
  flag_option_var count_up;
};

// Starts the owner actor's timer of that name (a running one restarts); a
// negative duration counts up until deactivated; a duration of exactly 0
// does nothing.
class slim_activate_timer_command : public slim_command {
 public:
  slim_activate_timer_command(const mString& command_name, uint32_t phase_mask, const char* timer,
                              const float_option_var& timer_duration, const char* mirror_name);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t timer_name;
  float_option_var duration;
  uint32_t mirror_variable;  // 0 for none
};

class slim_restart_active_timer_command : public slim_command {
 public:
  slim_restart_active_timer_command(const mString& command_name, uint32_t phase_mask, const char* timer);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t timer_name;
};

class slim_deactivate_timer_command : public slim_command {
 public:
  slim_deactivate_timer_command(const mString& command_name, uint32_t phase_mask, const char* timer);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t timer_name;
};

// Raises the event on the target when the target is an entity target.
class slim_raise_event_command : public slim_command {
 public:
  slim_raise_event_command(const mString& command_name, uint32_t phase_mask, const char* event_name,
                           int32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t event;
  int32_t target;
};

// True once the controller has spent the limit in its current state: an
// expression read on the owner node each time (empty: 0.0, always true).
class slim_in_state_timer_sense : public slim_sense {
 public:
  slim_in_state_timer_sense(const mString& sense_name, const char* limit_text);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  slim_math_expression limit;
};

// True with the probability: one draw of the run time's rand per
// evaluation, scaled by 1/32767, drawn before the probability is read.
class slim_random_sense : public slim_sense {
 public:
  slim_random_sense(const mString& sense_name, const float_option_var& p);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  float_option_var probability;
};

}  // namespace slim
