// The state machines of an animation logic system: one base machine and any
// number of layer machines, each over a shared machine definition. Game code
// steers them through requests, variables and state parameters; each frame
// the logic system updates and latches them.
//
// TODO(anim): the machine's operations are filled in with the machines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/als/als_definition.h"
#include "anim/als/als_transitions.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"


namespace als {

class animation_logic_system;

// One frame's stored variables of a machine: a value and a set byte per
// variable 0-160 (vectors 141-155 first, then hashes 156-160, then the
// numbers 0-140).
struct variable_block {
  vector3d vectors[15];
  uint32_t hashes[5];
  float numbers[141];
  uint8_t vector_hash_set[20];  // index 141 first
  uint8_t number_set[141];      // index 0 first
};
static_assert(offsetof(variable_block, number_set) + 141 == 925);

class state_machine {
 public:
  state_machine();
  virtual ~state_machine();

  // Variables 0-160 of the machine (see the reading rule in the .cpp). An
  // index of the wrong kind or out of range reads 0 / sets nothing.
  float number_variable(uint32_t index) const;
  vector3d vector_variable(uint32_t index) const;
  uint32_t hash_variable(uint32_t index) const;
  bool is_variable_set(uint32_t index) const;
  virtual void set_hash_variable(uint32_t index, uint32_t value);
  virtual void set_vector_variable(uint32_t index, const vector3d& value);
  virtual void set_float_variable(uint32_t index, float value);

  virtual bool accepts_requests() const;
  virtual bool is_active() const { return active != 0; }
  virtual bool is_request_pending_for(uint32_t name) const;
  virtual uint32_t get_layer_id() const = 0;

  // Named parameters of the current state, then of its category.
  virtual float get_float_param_or_default(uint32_t name, float fallback, bool* found) const;
  virtual int32_t get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const;
  virtual uint32_t* get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const;
  virtual vector3d* get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                                bool* found) const;
  virtual bool has_param(uint32_t name) const;
  virtual uint32_t get_param_kind(uint32_t name) const;  // 13 when there is none

  state* get_current_state() const { return current_state; }
  category* get_current_category() const { return current_category; }
  const state_machine_shared* get_definition() const { return definition; }

  void init_started(animation_logic_system* system, const state_machine_shared* shared);
  void init_idle(animation_logic_system* system, const state_machine_shared* shared);
  void update(animation_logic_system* system);
  void latch(animation_logic_system* system);
  void enter_state(animation_logic_system* system, state* next, bool transition);
  void deactivate_layer();
  void unbind_script(animation_logic_system* system, bool release);

  const state_machine_shared* definition;
  uint8_t exit_requested;
  uint8_t request_pending;
  uint8_t request_forced;
  uint8_t request_flag;
  uint32_t requested_name;
  variable_block* variables;  // the current block
  uint8_t state_changed;
  uint8_t entered_by_request;
  uint8_t layer_idle;
  uint8_t accepts_requests_flag;
  uint8_t active;
  uint8_t entered_with_flag;
  uint32_t previous_category_name;
  transition_result result;
  state* current_state;
  category* current_category;
  variable_block* other_variables;
  variable_block blocks[2];
  state* previous_state;
  category* previous_category;
  // The entered state's event lists and object pointer (shared, not owned).
  const mash_ptr_vector<animation_event>* events;
  const mash_ptr_vector<animation_event>* pre_events;
  const void* object;
  // The scripted-state binding: executable key, bound instance, function
  // indices of activate(), frame_advance(num), deactivate(), change_state().
  uint32_t script_exe_name;
  uint32_t script_exe_type;
  uint32_t script_instance;
  int32_t fn_activate;
  int32_t fn_frame_advance;
  int32_t fn_deactivate;
  int32_t fn_change_state;
  void* controller_handle;  // the logic system's animation_controller_handle
  uint8_t animation_started;
  animation_logic_system* system;  // the owner, for deactivation
};

class base_state_machine : public state_machine {
 public:
  uint32_t get_layer_id() const override { return 0; }
};

class layer_state_machine : public state_machine {
 public:
  uint32_t get_layer_id() const override;
  void set_layer_id(uint32_t id);
};

}  // namespace als
