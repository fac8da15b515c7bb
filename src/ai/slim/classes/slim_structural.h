// The structural senses and commands: they do not act on the world
// themselves but combine, redirect, delay or gate other senses and
// commands, or steer the machines. Objects named as arguments (a wrapped
// command or sense, a from-state, a machine) are shared with the rest of
// the machine; wrappers never own them.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_native_functions.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

// A sense whose value one owner node computes at most once per AI frame,
// shared by every controller and machine of that node. Its slot is taken
// when it is made.
class slim_cached_sense : public slim_sense {
 public:
  slim_cached_sense(const mString& sense_name, uint32_t type);
  const char* get_class_name() const override;
  void init() override;
  // The node's value for the slot when computed this frame; else compute
  // and keep it. Without a node (vehicles), or with a slot beyond the
  // node's tables, it computes every time.
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  virtual bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const = 0;

  uint32_t cache_slot = static_cast<uint32_t>(-1);
  uint8_t registered = 0;
};

// How many cached-sense slots exist (AI nodes size their tables with it).
uint32_t cached_sense_slot_count();

class slim_simple_command : public slim_command {
 public:
  slim_simple_command(const mString& command_name, uint32_t phase_mask, slim_command_function fn);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  slim_command_function function;
};

class slim_simple_sense : public slim_sense {
 public:
  slim_simple_sense(const mString& sense_name, slim_sense_function fn);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  slim_sense_function function;
};

class slim_skip_rules_command : public slim_command {
 public:
  slim_skip_rules_command(const mString& command_name, uint32_t phase_mask, int32_t skip_count);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t count;
};

// Runs a command on another controller: a target actor's main controller,
// or the members of a fight group.
class slim_container_command : public slim_command {
 public:
  slim_container_command(slim_command* wrapped, const float_option_var& target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  slim_command* command;
  float_option_var target;
};

enum eCollectiveSenseLogic : uint32_t {
  SLIM_COLLECTIVE_ALL = 0,
  SLIM_COLLECTIVE_ANY = 1,
  SLIM_COLLECTIVE_MAJORITY = 2,
  SLIM_COLLECTIVE_ANY_AND_HALF = 3,
};

class slim_container_sense : public slim_sense {
 public:
  slim_container_sense(slim_sense* wrapped, const float_option_var& target_type, uint32_t collective_logic);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  slim_sense* sense;
  float_option_var target;
  uint32_t logic;
};

// Runs a command only when the state that counts (the one being entered in
// exit and rule commands, else the current one) is a member of `states`
// exactly when `expect_match` holds; as built `expect_match` is false.
class slim_conditional_state_command : public slim_command {
 public:
  slim_conditional_state_command(slim_command* wrapped, slim_from_state* state_set);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  slim_command* command;
  slim_from_state* states;
  flag_option_var expect_match;
};

// Delayed-command options.
inline constexpr int32_t slim_delay_run_on_cancel = 1;
inline constexpr int32_t slim_delay_repeat = 2;
inline constexpr int32_t slim_delay_on_self = 4;

// Runs a command now (delay 0) or through the behaviour manager's queue
// after `delay` seconds, once or repeatedly, on the executing controller
// (option 4) or its root.
class slim_delayed_command : public slim_command {
 public:
  slim_delayed_command(slim_command* wrapped, const float_option_var& delay_seconds, int32_t delay_options);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  slim_command* command;
  float_option_var delay;
  int32_t options;
};

// Gives its controller a child controller that runs a sub-machine while the
// state lasts (its phases are always enter and update).
class slim_run_submachine_command : public slim_command {
 public:
  // The machine is looked up by name once, here; an empty or unknown name
  // leaves the node's machine of `type` to run.
  slim_run_submachine_command(const mString& command_name, const char* machine_name, int32_t type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  void on_state_exit(slim_generic_controller* controller) const override;

  const slim_machine* machine;
  int32_t machine_type;
};

class slim_set_current_machine_for_type_command : public slim_command {
 public:
  slim_set_current_machine_for_type_command(const mString& command_name, uint32_t phase_mask, uint32_t type,
                                            const char* machine_name);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t machine_type;
  slim_machine* machine;
};

class slim_suppress_ancestor_value_command : public slim_command {
 public:
  slim_suppress_ancestor_value_command(const mString& command_name, uint32_t phase_mask, uint32_t match,
                                       uint32_t replacement, const flag_option_var& force_replace);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t match_code;
  uint32_t replacement_code;
  flag_option_var force;
};

class slim_ancestor_return_value_sense : public slim_sense {
 public:
  slim_ancestor_return_value_sense(const mString& sense_name, uint32_t exit_code, const flag_option_var& expect);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t code;
  flag_option_var expected;
};

// Whether one target's entity is attached to another (within four parents),
// or to anything when the parent target is 25 (no target).
class slim_has_parent_sense : public slim_sense {
 public:
  slim_has_parent_sense(const mString& sense_name, int32_t child, int32_t parent);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  int32_t child_target;
  int32_t parent_target;
};

}  // namespace slim
