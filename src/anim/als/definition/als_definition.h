// The records of an animation logic definition (".ALS"): the shared
// definition, its state machines, states and categories. They are loaded in
// place from the pack and shared by every actor that names the definition;
// nothing here is copied per actor.
//
// The definition is checked once it is read (als_definition_check); the
// ".ALS" resource handler refuses a definition that fails the check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/als/definition/als_transitions.h"
#include "anim/als/definition/als_animation_event.h"
#include "core/strings/hashed_name.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

struct param_list;

namespace als {

class animation_blends_list;
class als_meta_anim_base;
class animation_logic_system;
class state_machine;

// The bits of a state's flag word.
enum state_flag : uint32_t {
  UNINTERRUPTABLE = 1u << 0,
  SUPER_UNINTERRUPTABLE = 1u << 1,
  ANIM_REVERSE = 1u << 2,
  FAIL_AS_DEFAULT = 1u << 3,
  INITIAL_STATE = 1u << 4,
  NO_BLEND = 1u << 5,
  QUICK_BLEND = 1u << 6,
  MEDIUM_BLEND = 1u << 7,
  LONG_BLEND = 1u << 8,
  NO_BLEND_OUT = 1u << 9,
  QUICK_BLEND_OUT = 1u << 10,
  MEDIUM_BLEND_OUT = 1u << 11,
  LONG_BLEND_OUT = 1u << 12,
  FORCE_MO_COMP_INIT = 1u << 13,
  ALLOW_REENTER_CAT = 1u << 14,
  BIPED_PHYSICS_STATE = 1u << 15,
  IS_QUERRYABLE = 1u << 16,
  BIPED_PHYS_NO_VELOCITY = 1u << 17,
  BIPED_PHYSICS_BLEND_ANIM = 1u << 18,
  CANCEL_ALL_VELOCITY = 1u << 19,
  INITIALLY_SUSPENDED = 1u << 20,
  USE_THIS_LAYERS_MOCOMP = 1u << 21,
  CLONED_ANIM = 1u << 22,
  USE_PREV_ANIM_START_TIME = 1u << 23,
  NON_ANIMATED = 1u << 24,
  SUSPENDED = 1u << 25,
  FORCE_STANDING = 1u << 26,
  USE_PREV_ANIM = 1u << 27,
};

// A state of a machine definition. The scripted subclasses give the
// behaviour (transitions, animation name, motion compensator).
class state : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "als::state";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::state");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override { return 128; }
  explicit state(mash_in_place_t t) : mash_virtual_base(t), events(), pre_events(), fixed_40(), fixed_64_a(),
                                                          fixed_64_b() {}
  // Clears both event lists (destroying the events they own) and the three
  // fixed lists.
  ~state() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The class-name hash of the motion compensator the state plays with.
  virtual uint32_t get_mocomp_class_hash() const = 0;
  // Clears `out`, then fills it from the state's transitions.
  virtual transition_result* evaluate_transitions(transition_result* out, animation_logic_system* system,
                                                  state_machine* machine) const = 0;
  // The same over the transitions that lead to `requested`.
  virtual transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                           state_machine* machine, uint32_t requested) const = 0;
  virtual hashed_name* get_anim_name(hashed_name* out) const = 0;
  // The rate the state's animation plays at, `time` seconds into a cycle of
  // `length` seconds.
  virtual float get_time_scale(float time, float length) const { return 1.0f; }
  virtual float get_unit_value() const { return 1.0f; }
  virtual float get_zero_value() const { return 0.0f; }

  uint32_t kind;
  uint32_t name;      // string_hash; the value of ALS_STATE
  uint32_t category;  // string_hash of the category's name
  uint32_t flags;     // state_flag bits
  param_list* parameters;  // null: every parameter read gives its default
  mash_ptr_vector<animation_event> events;
  mash_ptr_vector<animation_event> pre_events;
  animation_blends_list* blends;
  mash_ptr_vector<mash_virtual_base> fixed_40;    // 40-byte records: the attack volumes
  mash_ptr_vector<mash_virtual_base> fixed_64_a;  // 64-byte records
  mash_ptr_vector<mash_virtual_base> fixed_64_b;  // 64-byte records
};
static_assert(offsetof(state, kind) == 4);
static_assert(offsetof(state, parameters) == 20);
static_assert(offsetof(state, events) == 24);
static_assert(offsetof(state, blends) == 64);
static_assert(offsetof(state, fixed_64_b) == 108);
static_assert(sizeof(state) == 128);

// A category of states; the scripted subclass gives the behaviour.
class category : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "als::category";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::category");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override { return 12; }
  explicit category(mash_in_place_t t) : mash_virtual_base(t) {}
  ~category() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  virtual transition_result* evaluate_transitions(transition_result* out, animation_logic_system* system,
                                                  state_machine* machine) const = 0;
  virtual transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                           state_machine* machine, uint32_t requested) const = 0;
  // Chooses the state a machine enters the category by.
  virtual transition_result* choose_entry_state(transition_result* out, animation_logic_system* system,
                                                state_machine* machine, bool transition) const = 0;
  virtual void unused_operation() const {}

  uint32_t name;  // string_hash
  param_list* parameters;  // optional, owned
};
static_assert(sizeof(category) == 12);

// A machine definition: states and categories sorted by unsigned name hash,
// and the table of transition groups the states' references index.
class state_machine_shared : public mash_virtual_base {
  MASH_CLASS(state_machine_shared, "als::state_machine_shared", mash_virtual_base)

 public:
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  virtual uint32_t get_layer_id() const { return 0; }

  // Binary search by unsigned name hash; null when absent.
  state* find_state(uint32_t name_hash) const;
  category* find_category(uint32_t name_hash) const;

  mash_ptr_vector<state> states;
  mash_ptr_vector<category> categories;
  mash_ptr_vector<transition_group_base> groups;
};
static_assert(offsetof(state_machine_shared, states) == 4);
static_assert(offsetof(state_machine_shared, groups) == 44);
static_assert(sizeof(state_machine_shared) == 64);

class layer_state_machine_shared : public state_machine_shared {
  MASH_CLASS(layer_state_machine_shared, "als::layer_state_machine_shared", state_machine_shared)

 public:
  uint32_t get_layer_id() const override { return layer_id; }
  void set_layer_id(uint32_t id) { layer_id = id; }

  uint32_t word_64;  // what it holds is not known; nothing reads it
  uint32_t layer_id;
};
static_assert(sizeof(layer_state_machine_shared) == 72);

// The meta animations of a definition and one further word.
struct animation_set {
  mash_ptr_vector<als_meta_anim_base> meta_anims;
  uint32_t word_20;  // what it holds is not known; nothing reads it

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(animation_set) == 24);

// The whole definition: the resource of type als::animation_logic_system_shared.
struct animation_logic_system_shared {
  uint32_t header;  // the resource's entry word once loaded
  mash_ptr_vector<layer_state_machine_shared> layers;
  state_machine_shared* base;  // null: no base machine
  animation_set* anim_set;     // null: no meta animations

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  // Releases what the records acquired since loading; the bytes stay.
  void release_members();
  // After the walk, before post_unmash: false (with the reason) when the
  // definition fails als_definition_check; the loader then refuses it.
  bool check_loaded(char* why, uint32_t why_size) const;
};
static_assert(sizeof(animation_logic_system_shared) == 32);

// The checks a definition must pass before it is used: layer ids below 15,
// group indices within each machine's group table and no group reaching
// itself through its links. False with the reason in `why`.
bool als_definition_check(const animation_logic_system_shared& definition, char* why, uint32_t why_size);

// Binds the definition's record classes (machines, states, categories,
// groups, events) to the class registry.
void bind_als_definition_mash_classes();

}  // namespace als
