// Behaviour commands that write machine variables and AI flags (on the
// owner's node or on another actor's), a distance or a speed into a
// variable, a debug print of a variable, and the senses that compare two
// expressions or read one flag. Without an owner node each command does
// nothing and each sense is false.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/math/vector3d.h"
#include "core/strings/named_hash.h"
#include "core/strings/string_hash.h"

namespace slim {

// The tests of the math sense.
enum eMathSenseTest : uint32_t {
  MATH_SENSE_EQUAL = 0,
  MATH_SENSE_GREATER = 1,
  MATH_SENSE_LESS = 2,
  MATH_SENSE_GREATER_EQUAL = 3,
  MATH_SENSE_LESS_EQUAL = 4,
};
// Whether l and r pass the test (an equality with a NaN fails; any other
// test number is false).
bool math_test_holds(uint32_t test, double l, double r);

// The range modes of the range command (and the range senses).
enum eWithinRangeMode : int32_t {
  WITHIN_RANGE_3D = 0,
  WITHIN_RANGE_HORIZ_ONLY = 1,
  WITHIN_RANGE_VERT_ONLY = 2,
  WITHIN_RANGE_SURFACE_RELATIVE = 3,
};

// The command classes here share one class-name text.
class slim_var_command : public slim_command {
 public:
  slim_var_command(const mString& command_name, uint32_t phase_mask) : slim_command(command_name, phase_mask) {}
  const char* get_class_name() const override { return "slim::slim_base::cname"; }
};

class slim_set_float_var_command : public slim_var_command {
 public:
  slim_set_float_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                             const mString& expression_text);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  slim_math_expression expression;
};

// The value truncated toward zero.
class slim_set_int_var_command : public slim_var_command {
 public:
  slim_set_int_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                           const mString& expression_text);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  slim_math_expression expression;
};

class slim_set_string_var_command : public slim_var_command {
 public:
  slim_set_string_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                              const mString& value_text);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  mString text;
};

// An empty resolved hash leaves the variable as it was.
class slim_set_hash_var_command : public slim_var_command {
 public:
  slim_set_hash_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                            const string_hash_option_var& v);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  string_hash_option_var value;
};

class slim_set_vector3d_var_command : public slim_var_command {
 public:
  slim_set_vector3d_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                const vector3d& v);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  vector3d value;
};

// The on-target forms write the basic AI node of the actor in `target`;
// the expression (or hash) reads the node of the actor in `source`.
class slim_set_float_var_on_target_command : public slim_var_command {
 public:
  slim_set_float_var_on_target_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                       const mString& expression_text, int32_t target_type, int32_t source_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  slim_math_expression expression;
  int32_t source;
  int32_t target;
};

class slim_set_int_var_on_target_command : public slim_var_command {
 public:
  slim_set_int_var_on_target_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                     const mString& expression_text, int32_t target_type, int32_t source_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  slim_math_expression expression;
  int32_t source;
  int32_t target;
};

class slim_set_string_var_on_target_command : public slim_var_command {
 public:
  slim_set_string_var_on_target_command(const mString& command_name, uint32_t phase_mask,
                                        const var_string_type& var, const mString& value_text, int32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  mString text;
  named_hash variable;
  int32_t target;
};

class slim_set_hash_var_on_target_command : public slim_var_command {
 public:
  slim_set_hash_var_on_target_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                      const string_hash_option_var& v, int32_t target_type, int32_t source_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  string_hash_option_var value;
  int32_t target;
  int32_t source;
};

class slim_set_vector3d_var_on_target_command : public slim_var_command {
 public:
  slim_set_vector3d_var_on_target_command(const mString& command_name, uint32_t phase_mask,
                                          const var_string_type& var, const vector3d& v, int32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  vector3d value;
  named_hash variable;
  int32_t target;
};

// A flag name the AI flag dictionary lacks makes the command do nothing.
class slim_set_flag_command : public slim_var_command {
 public:
  slim_set_flag_command(const mString& command_name, uint32_t phase_mask, const var_string_type& flag_name,
                        const flag_option_var& v);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t flag_index;
  flag_option_var value;
};

// On AI_TARGET_SELF the owner's own flag; else the flag of the basic AI
// node of the entity target's actor, with the value read on the owner.
class slim_set_flag_on_target_command : public slim_var_command {
 public:
  slim_set_flag_on_target_command(const mString& command_name, uint32_t phase_mask, const mString& flag_name,
                                  const flag_option_var& v, int32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t flag_index;
  flag_option_var value;
  int32_t target;
};

// Prints the variable while the controller's debug view shows this owner,
// and otherwise only when `only_when_debugging` resolves false.
class slim_debug_print_var_command : public slim_var_command {
 public:
  slim_debug_print_var_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                               const mString& label, const flag_option_var& only_debugging);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  mString text;
  flag_option_var only_when_debugging;
};

// The distance between two locations, by range mode, into a float
// variable; nothing is written when either location does not resolve.
class slim_set_var_to_range_command : public slim_var_command {
 public:
  slim_set_var_to_range_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                const location_option_var& a, const location_option_var& b,
                                const float_option_var& mode);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  location_option_var location_a;
  location_option_var location_b;
  float_option_var range_mode;
};

// The speed of an entity target's physical interface; 0.0 without one.
class slim_set_var_to_speed_command : public slim_var_command {
 public:
  slim_set_var_to_speed_command(const mString& command_name, uint32_t phase_mask, const var_string_type& var,
                                int32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  int32_t target;
};

class slim_math_sense : public slim_sense {
 public:
  slim_math_sense(const mString& sense_name, const mString& left_text, uint32_t math_test, const mString& right_text);
  const char* get_class_name() const override { return "slim::slim_math_sense::cname"; }
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t test;
  slim_math_expression left;
  slim_math_expression right;
};

// The flag's name is also the sense's name.
class slim_flag_sense : public slim_sense {
 public:
  explicit slim_flag_sense(const var_string_type& flag_name);
  const char* get_class_name() const override { return "slim::slim_flag_sense::cname"; }
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  int32_t flag_index;
};

// The two start-up commands that restore an actor's saved blocked and
// dodged attack types, for the entity code to queue as delayed commands.
const slim_set_int_var_command& restore_saved_block_types_command();
const slim_set_int_var_command& restore_saved_dodge_types_command();

}  // namespace slim
