// The state machines of an animation logic system: one base machine and any
// number of layer machines, each over a shared machine definition. Game code
// steers them through requests, variables and state parameters; each frame
// the logic system updates and latches them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/als/definition/als_attack_volume.h"
#include "anim/als/definition/als_definition.h"
#include "anim/als/definition/als_transitions.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class actor;
class mString;
struct animation_controller_handle;
struct layer_anim_entry;
struct float_variance;
class param_block_creatable_class;

namespace als {

class animation_logic_system;

// The stored variables: numbers 0-140, vectors 141-155, hashes 156-160.
inline constexpr uint32_t als_stored_number_count = 141;
inline constexpr uint32_t als_first_stored_vector = 141;
inline constexpr uint32_t als_stored_vector_count = 15;
inline constexpr uint32_t als_first_stored_hash = 156;
inline constexpr uint32_t als_stored_hash_count = 5;
inline constexpr uint32_t als_stored_variable_count = 161;

// One frame's stored variables of a machine: a value and a set byte per
// variable 0-160 (vectors 141-155 first, then hashes 156-160, then the
// numbers 0-140).
struct variable_block {
  vector3d vectors[15];
  uint32_t hashes[5];
  float numbers[141];
  uint8_t vector_hash_set[20];  // index 141 first
  uint8_t number_set[141];      // index 0 first
  // In the padding after the stored layout: some value was set since the
  // block was last emptied, so the latch has set bytes to lower.
  uint8_t written;
};
static_assert(offsetof(variable_block, number_set) + 141 == 925);
static_assert(offsetof(variable_block, written) == 925 && sizeof(variable_block) == 928);
// The set bytes lie together, so one clear lowers them all.
static_assert(offsetof(variable_block, number_set) == offsetof(variable_block, vector_hash_set) + 20);

// A typed value that an event search hands back: the type code of the
// event entries (0 none, 1 hash, 2 float, 4 int) and the value's word.
struct event_value {
  uint32_t type;
  uint32_t value;
};
static_assert(sizeof(event_value) == 8);

// What game code asks of any machine. The order is the order of the table.
class state_machine_interface {
 public:
  virtual ~state_machine_interface() = default;
  virtual string_hash* get_category_name(string_hash* out) const = 0;
  virtual string_hash* get_state_name(string_hash* out) const = 0;
  virtual void set_hash_variable(uint32_t index, uint32_t value) = 0;
  virtual void set_vector_variable(uint32_t index, const vector3d& value) = 0;
  virtual void set_float_variable(uint32_t index, float value) = 0;
  virtual void request(uint32_t name, animation_logic_system* system, bool flag) = 0;
  virtual bool accepts_requests() const = 0;
  virtual bool is_state_changed() const = 0;
  virtual bool was_entered_by_request() const = 0;
  virtual bool is_layer_updating() const = 0;
  virtual bool is_active() const = 0;
  virtual void force_request(uint32_t name, uint32_t ignored) = 0;
  virtual void set_anim_speed(float speed) = 0;
  virtual void set_anim_speed_scale(float scale) = 0;
  virtual float get_anim_speed() const = 0;
  virtual float get_anim_speed_scale() const = 0;
  virtual void request_exit() = 0;
  virtual bool has_category(uint32_t name) const = 0;
  // Named parameters of the current state, then of its category.
  virtual float get_float_param(uint32_t name) const = 0;
  virtual int32_t get_int_param(uint32_t name) const = 0;
  virtual uint32_t* get_hash_param(uint32_t* out, uint32_t name) const = 0;
  virtual const char* get_string_param(uint32_t name) const = 0;
  virtual vector3d* get_vector_param(vector3d* out, uint32_t name) const = 0;
  virtual float_variance* get_float_variance_param(float_variance* out, uint32_t name) const = 0;
  virtual const char* get_string_param_text(uint32_t name) const = 0;  // the same as get_string_param
  virtual param_block_creatable_class* get_class_param(uint32_t name) const = 0;
  virtual float get_float_param_or_default(uint32_t name, float fallback, bool* found) const = 0;
  virtual int32_t get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const = 0;
  virtual uint32_t* get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback,
                                              bool* found) const = 0;
  virtual const char* get_string_param_or_default(uint32_t name, const char* fallback, bool* found) const = 0;
  virtual vector3d* get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                                bool* found) const = 0;
  virtual float_variance* get_float_variance_param_or_default(float_variance* out, uint32_t name,
                                                              const float_variance& fallback, bool* found) const = 0;
  virtual const char* get_string_param_text_or_default(uint32_t name, const char* fallback,
                                                       bool* found) const = 0;  // the same as above
  virtual param_block_creatable_class* get_class_param_or_default(uint32_t name,
                                                                  param_block_creatable_class* fallback,
                                                                  bool* found) const = 0;
  virtual bool has_param(uint32_t name) const = 0;
  virtual uint32_t get_param_kind(uint32_t name) const = 0;  // param_kind_none (13) when there is none
  // Timing of the newest animation of the machine's layer.
  virtual float get_time_remaining(bool allow_looping, bool scaled) const = 0;
  virtual float get_time_to_event(uint32_t name, bool* found, bool scaled, event_value* value) const = 0;
  virtual float get_time_since_event(uint32_t name, bool* found, bool scaled, event_value* value) const = 0;
  virtual float get_anim_length() const = 0;
  virtual float get_anim_phase() const = 0;
  virtual float get_anim_time() const = 0;
  virtual bool is_leaving_category(uint32_t name) const = 0;
  virtual bool is_request_pending_for(uint32_t name) const = 0;
  virtual bool is_valid() const = 0;
  virtual uint32_t get_state_value_count() const = 0;
  virtual const mash_virtual_base* get_state_value(uint32_t i) const = 0;
  virtual const void* pick_state_reaction(bool second_list, actor* owner) const = 0;
  // get_time_to_event (unscaled, no values) of each of `count` names, and
  // get_time_since_event likewise: times[i] and found[i] as that call
  // gives them for names[i]. A machine may answer them all from one look at
  // its animation.
  virtual void get_times_to_events(const uint32_t* names, uint32_t count, float* times, bool* found) const {
    for (uint32_t i = 0; i < count; ++i) times[i] = get_time_to_event(names[i], &found[i], false, nullptr);
  }
  virtual void get_times_since_events(const uint32_t* names, uint32_t count, float* times, bool* found) const {
    for (uint32_t i = 0; i < count; ++i) times[i] = get_time_since_event(names[i], &found[i], false, nullptr);
  }
};

class state_machine : public state_machine_interface {
 public:
  // Everything zero, the first block current, no script binding.
  explicit state_machine(animation_logic_system* owner = nullptr);
  ~state_machine() override;
  state_machine(const state_machine&) = delete;
  state_machine& operator=(const state_machine&) = delete;

  string_hash* get_category_name(string_hash* out) const override;
  string_hash* get_state_name(string_hash* out) const override;
  // Out of range (or of the wrong kind): nothing is stored.
  void set_hash_variable(uint32_t index, uint32_t value) override;
  void set_vector_variable(uint32_t index, const vector3d& value) override;
  void set_float_variable(uint32_t index, float value) override;
  void request(uint32_t name, animation_logic_system* system, bool flag) override;
  bool accepts_requests() const override { return active ? accepts_requests_flag != 0 : true; }
  bool is_state_changed() const override { return state_changed != 0; }
  bool was_entered_by_request() const override { return state_changed && entered_by_request; }
  bool is_layer_updating() const override { return !layer_idle; }
  bool is_active() const override { return active != 0; }
  void force_request(uint32_t name, uint32_t ignored) override;
  void set_anim_speed(float speed) override;
  void set_anim_speed_scale(float scale) override;
  float get_anim_speed() const override;
  float get_anim_speed_scale() const override;
  void request_exit() override { exit_requested = 1; }
  bool has_category(uint32_t name) const override { return find_category(name) != nullptr; }

  float get_float_param(uint32_t name) const override;
  int32_t get_int_param(uint32_t name) const override;
  uint32_t* get_hash_param(uint32_t* out, uint32_t name) const override;
  const char* get_string_param(uint32_t name) const override;
  vector3d* get_vector_param(vector3d* out, uint32_t name) const override;
  float_variance* get_float_variance_param(float_variance* out, uint32_t name) const override;
  const char* get_string_param_text(uint32_t name) const override { return get_string_param(name); }
  param_block_creatable_class* get_class_param(uint32_t name) const override;
  float get_float_param_or_default(uint32_t name, float fallback, bool* found) const override;
  int32_t get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const override;
  uint32_t* get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback,
                                      bool* found) const override;
  const char* get_string_param_or_default(uint32_t name, const char* fallback, bool* found) const override;
  vector3d* get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                        bool* found) const override;
  float_variance* get_float_variance_param_or_default(float_variance* out, uint32_t name,
                                                      const float_variance& fallback, bool* found) const override;
  const char* get_string_param_text_or_default(uint32_t name, const char* fallback, bool* found) const override {
    return get_string_param_or_default(name, fallback, found);
  }
  param_block_creatable_class* get_class_param_or_default(uint32_t name, param_block_creatable_class* fallback,
                                                          bool* found) const override;
  bool has_param(uint32_t name) const override;
  uint32_t get_param_kind(uint32_t name) const override;

  float get_time_remaining(bool allow_looping, bool scaled) const override;
  float get_time_to_event(uint32_t name, bool* found, bool scaled, event_value* value) const override;
  float get_time_since_event(uint32_t name, bool* found, bool scaled, event_value* value) const override;
  // The animation's time and its signal records are read once for all the
  // names (a move reads a dozen marks each frame).
  void get_times_to_events(const uint32_t* names, uint32_t count, float* times, bool* found) const override;
  void get_times_since_events(const uint32_t* names, uint32_t count, float* times, bool* found) const override;
  float get_anim_length() const override;
  float get_anim_phase() const override;
  float get_anim_time() const override;
  bool is_leaving_category(uint32_t name) const override;
  bool is_request_pending_for(uint32_t name) const override { return request_pending && requested_name == name; }
  bool is_valid() const override { return true; }
  // The current state's first fixed list; 0 / null when inactive or out of
  // range.
  uint32_t get_state_value_count() const override;
  const mash_virtual_base* get_state_value(uint32_t i) const override;
  const void* pick_state_reaction(bool second_list, actor* owner) const override;
  // The same first list read as the current state's attack volumes (strike
  // points): their number, and one by index (null out of range).
  uint32_t get_strike_point_count() const { return get_state_value_count(); }
  const attack_volume* get_strike_point(uint32_t i) const {
    return reinterpret_cast<const attack_volume*>(get_state_value(i));
  }

  // The machine's own operations.
  virtual void describe_event_times(mString* out, uint32_t name, bool frames) const;
  virtual void describe_last_transition(mString* out) const;
  virtual bool has_anim_looped() const;
  virtual uint32_t get_layer_id() const = 0;
  virtual bool is_layer_playing(animation_logic_system* system) const = 0;
  // The speed the logic system plays the state's animation at, drawn anew
  // for every loop when the state gives random bounds.
  virtual float get_playback_speed() const;
  virtual float get_start_time() const;

  // Variables 0-160 by the reading rule: the current block while the
  // machine accepts requests, else (or when unset there) the other block,
  // else 0. An index of the wrong kind or out of range reads 0.
  float number_variable(uint32_t index) const;
  vector3d vector_variable(uint32_t index) const;
  uint32_t hash_variable(uint32_t index) const;
  // Raised in either block; false beyond 160.
  bool is_variable_set(uint32_t index) const;

  // The current category, looked up again when the current state names
  // another.
  category* get_current_category();
  state* get_current_state() const { return current_state; }
  const state_machine_shared* get_definition() const { return definition; }
  state* find_state(uint32_t name) const;
  category* find_category(uint32_t name) const;

  void init_started(animation_logic_system* system, const state_machine_shared* shared);
  void init_idle(animation_logic_system* system, const state_machine_shared* shared);
  void update(animation_logic_system* system);
  void latch(animation_logic_system* system);
  void enter_state(animation_logic_system* system, state* next, bool transition);
  void deactivate_layer();
  void unbind_script(animation_logic_system* system, bool release);

  // The event searches: a distance in seconds, or -1.0. They clear *found
  // and value->type first.
  float find_state_event_ahead(uint32_t name, float time, bool* found, event_value* value) const;
  float find_state_event_behind(uint32_t name, float time, bool* found, event_value* value) const;
  float find_animation_event_ahead(const animation_controller_handle* controller, uint32_t layer, uint32_t name,
                                   float time, bool* found, event_value* value) const;
  float find_animation_event_behind(const animation_controller_handle* controller, uint32_t layer, uint32_t name,
                                    float time, bool* found, event_value* value) const;
  // The animation-channel searches gather the records of a name into a
  // working list of this many; further records are not looked at.
  static constexpr uint32_t event_work_list_size = 100;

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
  // The scripted-state binding: executable key, bound instance (an entity
  // handle), function indices of activate(), frame_advance(num),
  // deactivate(), change_state().
  uint32_t script_exe_name;
  uint32_t script_exe_type;
  uint32_t script_instance;
  int32_t fn_activate;
  int32_t fn_frame_advance;
  int32_t fn_deactivate;
  int32_t fn_change_state;
  animation_controller_handle* controller_handle;  // the logic system's
  uint8_t animation_started;
  animation_logic_system* system;  // the owner; ends a binding on deactivation

 private:
  enum class search { ahead, behind };
  float search_state_events(uint32_t name, float time, bool* found, event_value* value, search how) const;
  float search_animation_events(const animation_controller_handle* controller, uint32_t layer, uint32_t name,
                                float time, bool* found, event_value* value, search how) const;
  void search_event_times(const uint32_t* names, uint32_t count, float* times, bool* found, search how) const;
  bool state_has_events() const;
  const layer_anim_entry* newest_track() const;
  float speed_divisor() const;
  void clear_request();
  void clear_for_init(animation_logic_system* system, const state_machine_shared* shared);
  void exit_layer(animation_logic_system* system);
  void normal_evaluation(animation_logic_system* system);
  void act_on_result(animation_logic_system* system, bool transition);
  void category_request(animation_logic_system* system, category* requested);
  const param_list* list_with(uint32_t name, uint32_t kind) const;
  // The first of the state's and the category's lists that holds the name
  // with that kind reads it (each list searched under one hold of its lock);
  // false when neither does.
  template <class Read>
  bool read_param(uint32_t name, uint32_t kind, Read&& read) const;
};

class base_state_machine : public state_machine {
 public:
  using state_machine::state_machine;
  uint32_t get_layer_id() const override { return 0; }
  bool is_layer_playing(animation_logic_system*) const override { return true; }
};

class layer_state_machine : public state_machine {
 public:
  using state_machine::state_machine;
  // The layer id of the machine's layer definition (0 without one).
  uint32_t get_layer_id() const override;
  bool is_layer_playing(animation_logic_system*) const override { return active && state_changed; }
  virtual void set_layer_id(uint32_t id);
};

}  // namespace als

// The actor's AI locomotion category (als_ai_source.locomotion_category,
// anim/als/computed/als_computed_sources.h) replaces
// "default_ai_loco_category" as a transition's target.

// A state's reaction choice. TODO(anim): which of the state's stored lists
// are its two reaction lists is not known, so no state gives a reaction.
const void* als_pick_state_reaction(const als::state* state, bool second_list, actor* owner);
