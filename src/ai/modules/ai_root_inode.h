#pragma once
// The root behaviour module of an actor, which hosts its behaviour machines
// (the basic and fight-director modules derive from it): its parameters
// with an override copy, the actor defaults it falls back to, its AI flag
// set and a per-actor cache of behaviour-machine senses. Loaded with the
// actor's AI resource and fixed up in place, so the layout is data.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ai/framework/ai_flag_set.h"
#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "resources/mash/mash_vector.h"
#include "resources/params/param_list.h"

class ai_simple_target;
class ai_simple_target_entity;
class ai_basic_inode;
class entity_base;

// Finds the loaded default-value resource of a name (in the current pack
// context) and answers its parameter list, or null when none is loaded.
using ai_default_values_lookup = const param_list* (*)(uint32_t name_hash);
// By default the loaded default-value resources; tests put another in its
// place, and null puts the default back.
void ai_set_default_values_lookup(ai_default_values_lookup lookup);

class ai_root_inode : public info_node {
  MASH_CLASS_GLUE(ai_root_inode, "ai_root_inode", info_node)

 public:
  // A module made at run time, set up at once.
  ai_root_inode();
  // A loaded module: only the class table is written.
  explicit ai_root_inode(mash_in_place_t t) : info_node(t) {}
  ~ai_root_inode() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  bool registers_for_pass(uint32_t pass) const override { return true; }
  bool wants_frame(uint32_t pass) const override { return false; }
  // Every root module runs in both passes; only frame_advance does work.
  bool all_want_frame(uint32_t pass) const override { return true; }
  void frame_advance(float dt) override;
  void rebind() override;

  // The set-up of construction and post_unmash: the flag set, the sense
  // caches (sized to the registered cached senses), no parameter copies.
  void init();
  // The saved list := a fresh copy of the active list.
  void save_parameters();

  // The list queries read: the override list when there is one, else the
  // module's own.
  param_list& active_params() { return override_params != nullptr ? *override_params : params(); }
  const param_list& active_params() const { return override_params != nullptr ? *override_params : params(); }

  // The actor defaults' parameters: on first use the resource named by the
  // own list's string "default_values_top_level" (default
  // "dvx_generic_actor_defaults") is looked up and kept; a failed lookup
  // keeps nothing and is tried again on the next call.
  const param_list* get_actor_defaults();

  // Typed queries. Without a missing flag a name the module lacks reads
  // from the actor defaults (zero when they lack it too); with one, the
  // flag is set and the kind's zero answers, the defaults unasked.
  float get_float_param(uint32_t name, bool* missing = nullptr);
  int32_t get_int_param(uint32_t name, bool* missing = nullptr);
  vector3d get_vector3d_param(uint32_t name, bool* missing = nullptr);
  // The stored text of the active list, or "".
  const char* get_string_param(uint32_t name) const;
  // Setters write the active list; a name of 0 (the empty name) is ignored.
  void set_float_param(uint32_t name, float value);
  void set_int_param(uint32_t name, int32_t value);
  void set_vector3d_param(uint32_t name, const vector3d& value);
  void set_string_param(uint32_t name, const char* text);
  // The empty hash (0) is not written either, so such a variable keeps
  // what it held.
  void set_hash_param(uint32_t name, string_hash value);

  // Texts of the module's own list that behaviour senses read: the react
  // category of grapple 1 to 5 ("grapple_01_react_cat" ...), and the weapon
  // name of slot 0 to 3 ("weapon_name_00" ...); "" when absent or for any
  // other number.
  const char* get_grapple_react_cat(int32_t number) const;
  const char* get_weapon_name(int32_t slot) const;
  bool has_weapon_name(int32_t slot) const { return get_weapon_name(slot)[0] != '\0'; }

  bool get_flag(int32_t index) { return flags != nullptr && flags->get(index); }
  void set_flag(int32_t index, bool on) {
    if (flags != nullptr) flags->set(index, on);
  }
  // Raw access without the set's lock, for flags that only the AI frame
  // touches.
  bool peek_flag(int32_t index) const;
  void poke_flag(int32_t index, bool on);

  bool is_inside_car() { return get_flag(1); }
  bool allows_friendly_webcast() { return get_flag(5); }
  bool allows_old_web_fire() { return get_flag(6); }
  bool is_attached_to_ped() { return get_flag(7); }
  void set_nav_entity_target_offset(bool on) { set_flag(8, on); }
  void set_proxy_entity_target_offset(bool on) { set_flag(9, on); }

  // ---- Target slots: 0-23 the basic module's slots, 24 its patrol, -1 the
  // hero, -2 the actor itself. On a root that is not a basic module only
  // -1 answers.
  uint32_t get_target_type(int32_t slot);
  ai_simple_target* get_target(int32_t slot);
  entity_base* get_target_entity(int32_t slot);
  bool target_is_actor(int32_t slot);
  vector3d& get_target_position(vector3d& out, int32_t slot);
  // Slots 0-23; -1 and -2 (and any other) are refused.
  void set_target_entity(int32_t slot, entity_base* entity);
  // The same, only while the slot's current kind is `when_kind`, looked at
  // and written in one hold of the slot lock so that no other owner's write
  // lands between the two. True when written.
  bool set_target_entity_if_kind(int32_t slot, entity_base* entity, uint32_t when_kind);
  void set_target_location(int32_t slot, const vector3d& position);
  void copy_target(int32_t slot, ai_simple_target* source);
  void clear_target(int32_t slot);
  ai_simple_target_entity* get_own_target();
  // The lock that guards the slot table and the patrol, for a caller whose
  // several accesses must see one state (every accessor above takes it).
  std::recursive_mutex& slot_lock() const;

  ai_basic_inode* as_basic();

  const param_list* actor_defaults;     // 48: null until found
  uint32_t reserved_52;                 // 52
  param_list* override_params;          // 56
  param_list* saved_params;             // 60
  mash_vector<uint8_t> sense_values;    // 64
  mash_vector<uint8_t> sense_computed;  // 80: cleared at every frame_advance
  ai_flag_set* flags;                   // 96
  uint32_t reserved_100;                // 100

 protected:
  void free_members();
};
static_assert(offsetof(ai_root_inode, actor_defaults) == 48);
static_assert(offsetof(ai_root_inode, override_params) == 56);
static_assert(offsetof(ai_root_inode, sense_values) == 64);
static_assert(offsetof(ai_root_inode, sense_computed) == 80);
static_assert(offsetof(ai_root_inode, flags) == 96);
static_assert(sizeof(ai_root_inode) == 104);

// The module as a root module (the root, basic and fight-director classes),
// else null.
ai_root_inode* as_root_inode(info_node* module);
