// The base of every interface an entity can carry (damage, physics, sound,
// effects, ...): a typed component held in the entity's interface table under
// a type id 0-22. The interface classes themselves are the entity-interface
// area's; this is the part the table and the entity rely on.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;

// Interface type ids.
enum interface_type_id : uint32_t {
  interface_type_damage = 0,
  interface_type_physical = 1,
  interface_type_standing = 2,
  interface_type_script_data = 3,
  interface_type_manip_obj = 4,
  interface_type_switch_obj = 5,
  interface_type_weapon = 6,
  interface_type_thrown_weapon = 7,
  interface_type_gun_weapon = 8,
  interface_type_melee_weapon = 9,
  interface_type_time = 10,
  interface_type_player = 11,
  interface_type_variant = 12,
  interface_type_simple_variant = 13,
  interface_type_towing = 14,
  interface_type_card = 15,
  interface_type_occupant = 16,
  interface_type_morph = 17,
  interface_type_rpg = 18,
  interface_type_combo = 19,
  interface_type_ise = 20,
  interface_type_tentacle = 21,
  interface_type_sound = 22,
  interface_type_limit = 23,  // ids from here on name no interface
};

class generic_interface : public mash_virtual_base {
 public:
  // Abstract: it has a class hash but no class table of its own.
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "generic_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("generic_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }

  generic_interface() : constructed(1), pad_{}, owner(nullptr) {}
  explicit generic_interface(mash_in_place_t t) : mash_virtual_base(t) {}
  ~generic_interface() override { owner = nullptr; }

  // Loaded in place: not built by a constructor.
  void post_unmash() override { constructed = 0; }

  // Named properties; a name the interface does not know answers false.
  virtual bool get_num(string_hash name, float& out, uint32_t flags) { return false; }
  virtual bool set_num(string_hash name, float value, uint32_t flags) { return false; }
  virtual bool get_vector(string_hash name, vector3d& out, uint32_t flags) { return false; }
  virtual bool set_vector(string_hash name, const vector3d& value, uint32_t flags) { return false; }
  virtual bool get_string(string_hash name, const char*& out, uint32_t flags) { return false; }
  virtual bool set_string(string_hash name, const char* value, uint32_t flags) { return false; }
  virtual const char* get_name() const = 0;
  virtual uint32_t get_type_id() const = 0;
  // 1 entity_base, 2 entity, 3 actor, 4 conglomerate.
  virtual uint32_t get_owner_level() const = 0;
  virtual entity_base* set_owner(entity_base* e) {
    owner = e;
    return e;
  }

  entity_base* get_owner() const { return owner; }
  // The name of the interface's type for lookups by name ("standing" for
  // type 2, which answers "actor" to get_name); the empty name's hash for
  // an id that names no type.
  string_hash get_type_name_hash() const;

  uint8_t constructed;  // 1 when built by a constructor, 0 when loaded in place
  uint8_t pad_[3];
  entity_base* owner;
};
static_assert(sizeof(generic_interface) == 12);
