// The senses that ask what the animation logic system of the owner or of a
// target actor is doing: whether the current animation is done (plainly,
// for a state assembled from parameters, or for a named state), whether a
// layer plays a state or category, whether a category exists, whether a
// reacting actor can play the reaction a grapple names, whether the target
// is in a synchronised animation, which AI state category its core is in,
// and how an ALS parameter compares with an expression. They change
// nothing; a missing target, core, node, system or layer makes the test
// false (the AI-state category test then answers the opposite of what it
// expects). A controller that is not an actor's answers false.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

class slim_anim_done_sense : public slim_sense {
 public:
  slim_anim_done_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

// The expected state's name is the target node's string parameters named by
// the two prefixes, the name part and the parameter named by the suffix,
// joined; the current state's name key holds at most 27 characters.
class slim_is_anim_done_sense : public slim_sense {
 public:
  slim_is_anim_done_sense(const mString& name, const mString& name_part_text, uint32_t target_type,
                          const var_string_type& prefix_1, const var_string_type& prefix_2,
                          const var_string_type& suffix_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  mString name_part;
  var_string_type prefix1;
  var_string_type prefix2;
  var_string_type suffix;
  uint32_t target;
};

// The state's variable is read from the target's parameters.
class slim_anim_state_done_sense : public slim_sense {
 public:
  slim_anim_state_done_sense(const mString& name, const string_hash_option_var& state_name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  string_hash_option_var state;
};

class slim_in_als_state_sense : public slim_sense {
 public:
  slim_in_als_state_sense(const mString& name, const var_string_type& state_param, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  var_string_type state_parameter;
  uint32_t target;
};

// The hero's base layer is read whatever its desired layer.
class slim_in_als_category_sense : public slim_cached_sense {
 public:
  slim_in_als_category_sense(const mString& name, const mString& category_text, uint32_t target_type);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  uint32_t category;
};

class slim_has_als_category_sense : public slim_sense {
 public:
  slim_has_als_category_sense(const mString& name, const string_hash_option_var& category_name,
                              uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  string_hash_option_var category;
};

class slim_has_grapple_react_cat_sense : public slim_cached_sense {
 public:
  slim_has_grapple_react_cat_sense(const mString& name, int32_t grapple, uint32_t grapple_target,
                                   uint32_t reacting_target);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  int32_t grapple_number;
  uint32_t grapple_actor;
  uint32_t reacting_actor;
};

class slim_in_sync_anim_sense : public slim_cached_sense {
 public:
  slim_in_sync_anim_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_asg_category_sense : public slim_sense {
 public:
  enum eASGStateCategory : uint32_t {
    ASG_CATEGORY_UNKNOWN = 0,
    ASG_CATEGORY_IDLE = 1,
    ASG_CATEGORY_COMBAT = 2,
    ASG_CATEGORY_WOUNDED = 3,
    ASG_CATEGORY_DEAD = 4,
  };
  slim_asg_category_sense(const mString& name, uint32_t category_value, uint32_t target_type,
                          const flag_option_var& expected_flag);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t category;
  uint32_t target;
  flag_option_var expected;
};

// The owner's own base layer, no target.
class slim_check_als_var_sense : public slim_sense {
 public:
  enum eVariableType : uint32_t { VARIABLE_INT = 0, VARIABLE_FLOAT = 1 };
  slim_check_als_var_sense(const mString& name, const var_string_type& param, uint32_t type, uint32_t math_test,
                           const mString& expression_text);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  var_string_type parameter;
  uint32_t variable_type;
  uint32_t test;
  slim_math_expression comparand;
};

}  // namespace slim
