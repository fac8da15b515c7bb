// The commands and senses of a fight group's own machine: they split the
// group's members into sub-groups (one bit of a member's mask each), place
// the group's centroid in a variable, pick the group's attack targets, raise
// an event on the group and hand the members of a sub-group targets, float
// variables and batches of commands run under their own controllers.
//
// Every class acts only under a fight director's controller: under any
// other (an actor's or a vehicle's machine) a command does nothing and a
// sense is false.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/strings/named_hash.h"
#include "core/strings/string_hash.h"

class fight_group;

namespace slim {

class slim_generic_controller;

// A mask option variable read as machines write masks: truncated toward
// zero, a negative value giving its two's complement (-1.0 sets all bits).
uint32_t fd_mask_of(const float_option_var& mask, const slim_generic_controller* controller);

// Whether a member's sub-group bits pass the required and excluded masks:
// required 0 takes everyone, else a shared bit is needed; an excluded mask
// that is 0 or negative (bit 31 set) excludes nobody, else a shared bit
// excludes.
bool fd_member_passes(uint32_t sub_groups, uint32_t required, uint32_t excluded);

// The fight group a controller directs; null under any other controller.
fight_group* fd_group_of(const slim_generic_controller* controller);

class slim_add_actor_to_sub_group : public slim_command {
 public:
  enum eAddType : uint32_t {
    ADD_ONE = 0,
    ADD_PERCENT = 1,
    ADD_ALL = 2,
  };
  // The percentage is clamped to [0, 1] here, once.
  slim_add_actor_to_sub_group(const mString& name, uint32_t phase_mask, const float_option_var& bits_to_add,
                              const float_option_var& required_mask, const float_option_var& excluded_mask,
                              uint32_t type, float chance);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var bits;
  float_option_var required;
  float_option_var excluded;
  uint32_t add_type;
  float percent;
};

class slim_remove_actors_from_sub_group : public slim_command {
 public:
  slim_remove_actors_from_sub_group(const mString& name, uint32_t phase_mask, const float_option_var& bits_to_clear);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var bits;
};

class slim_set_group_centroid : public slim_command {
 public:
  slim_set_group_centroid(const mString& name, uint32_t phase_mask, const vector3d_option_var& where,
                          int32_t required_mask, int32_t excluded_mask);
  const char* get_class_name() const override;
  // The destination may be the object's own literal, hence mutable.
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t required;
  int32_t excluded;
  mutable vector3d_option_var destination;
};

class slim_fd_set_attack_targets_command : public slim_command {
 public:
  // What a candidate must be, seen from the leader: an enemy, alive and
  // visible.
  static constexpr uint32_t candidate_flags = 0x10011u;
  // Candidates farther than this (squared) from the centre are skipped.
  static constexpr float search_radius_squared = 1000.0f;

  slim_fd_set_attack_targets_command(const mString& name, uint32_t phase_mask, const vector3d_option_var& search_centre);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  vector3d_option_var centre;
};

class slim_fd_raise_event_command : public slim_command {
 public:
  slim_fd_raise_event_command(const mString& name, uint32_t phase_mask, const char* event_name);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  string_hash event;
};

// The batch is the machine's shared commands, referred to and never owned;
// count is trusted to lie within the array (the builder clamps it).
class slim_fd_run_batch_commands_on_subgroup_command : public slim_command {
 public:
  slim_fd_run_batch_commands_on_subgroup_command(const mString& name, uint32_t phase_mask, int32_t command_count,
                                                  slim_command* const* batch, const float_option_var& required_mask,
                                                  const float_option_var& excluded_mask);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t count;
  slim_command* const* commands;
  float_option_var required;
  float_option_var excluded;
};

// Evaluated on the group's node, written into each selected member's node.
class slim_fd_set_float_var_on_subgroup_command : public slim_command {
 public:
  slim_fd_set_float_var_on_subgroup_command(const mString& name, uint32_t phase_mask, const var_string_type& var,
                                             const mString& expression_text, const float_option_var& required_mask,
                                             const float_option_var& excluded_mask);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  named_hash variable;
  slim_math_expression expression;
  float_option_var required;
  float_option_var excluded;
};

class slim_fd_set_float_vars_on_subgroup_command : public slim_command {
 public:
  slim_fd_set_float_vars_on_subgroup_command(const mString& name, uint32_t phase_mask, int32_t variable_count,
                                              const var_string_type* vars, const mString* expression_texts,
                                              const float_option_var& required_mask,
                                              const float_option_var& excluded_mask);
  ~slim_fd_set_float_vars_on_subgroup_command() override;
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t count;
  const var_string_type* variables;
  slim_math_expression* expressions;  // count of them, owned
  float_option_var required;
  float_option_var excluded;
};

class slim_fd_set_target_on_subgroup_command : public slim_command {
 public:
  slim_fd_set_target_on_subgroup_command(const mString& name, uint32_t phase_mask, const float_option_var& source,
                                          const float_option_var& destination, const float_option_var& required_mask,
                                          const float_option_var& excluded_mask);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var source_slot;
  float_option_var destination_slot;
  float_option_var required;
  float_option_var excluded;
};

class slim_fd_set_targets_on_subgroup_command : public slim_command {
 public:
  slim_fd_set_targets_on_subgroup_command(const mString& name, uint32_t phase_mask, int32_t pair_count,
                                           const float_option_var* sources, const float_option_var* destinations,
                                           const float_option_var& required_mask,
                                           const float_option_var& excluded_mask);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t count;
  const float_option_var* source_slots;
  const float_option_var* destination_slots;
  float_option_var required;
  float_option_var excluded;
};

class slim_subgroup_member_sense : public slim_sense {
 public:
  slim_subgroup_member_sense(const mString& name, const float_option_var& required_mask,
                             const float_option_var& excluded_mask);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  float_option_var required;
  float_option_var excluded;
};

class slim_fd_has_target_sense : public slim_sense {
 public:
  slim_fd_has_target_sense(const mString& name, const float_option_var& target_slot, int32_t kind);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t required_kind;
  float_option_var slot;
};

}  // namespace slim
