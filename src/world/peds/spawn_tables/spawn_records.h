#pragma once
// The spawning system's small records and helpers: the named typed values
// (spawn data) that spawn items and reserved spawn positions carry, the id
// an entity of a spawn location gets, the hero damage of the spawn tables,
// the combat id of a spawned entity and the lookups of the spawn resources.
//
// The region pack manager's pack state is its own (region_pack_manager.h).

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_vector.h"

class entity_base;

// ---- spawn data ----

class spawn_data_base : public mash_virtual_base {
  MASH_CLASS_GLUE(spawn_data_base, "spawn_data_base", mash_virtual_base)

 public:
  spawn_data_base() : name() {}
  explicit spawn_data_base(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // Loading counts the record's strings as live; releasing uncounts them.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  virtual bool is_array() const { return false; }
  virtual bool is_vector() const { return false; }
  virtual bool is_num() const { return false; }
  virtual bool is_str() const { return false; }

  mString name;
};

class spawn_data_num : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_num, "spawn_data_num", spawn_data_base)

 public:
  spawn_data_num() : value(0.0f) {}
  explicit spawn_data_num(mash_in_place_t t) : spawn_data_base(t) {}
  bool is_num() const override { return true; }

  float value;
};

class spawn_data_vector : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_vector, "spawn_data_vector", spawn_data_base)

 public:
  spawn_data_vector() : value(0.0f, 0.0f, 0.0f) {}
  explicit spawn_data_vector(mash_in_place_t t) : spawn_data_base(t) {}
  bool is_vector() const override { return true; }

  vector3d value;
};

class spawn_data_str : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_str, "spawn_data_str", spawn_data_base)

 public:
  spawn_data_str() : value() {}
  explicit spawn_data_str(mash_in_place_t t) : spawn_data_base(t), value(mString::in_place_tag{}) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  bool is_str() const override { return true; }

  mString value;
};

class spawn_data_array_num : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_array_num, "spawn_data_array_num", spawn_data_base)

 public:
  spawn_data_array_num() : values{} {}
  explicit spawn_data_array_num(mash_in_place_t t) : spawn_data_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  bool is_array() const override { return true; }
  bool is_num() const override { return true; }

  mash_vector<float> values;
};

// Its elements are whole vector records, each with its own name.
class spawn_data_array_vector : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_array_vector, "spawn_data_array_vector", spawn_data_base)

 public:
  spawn_data_array_vector() : values{} {}
  explicit spawn_data_array_vector(mash_in_place_t t) : spawn_data_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  bool is_array() const override { return true; }
  bool is_vector() const override { return true; }

  mash_ptr_vector<spawn_data_vector> values;
};

class spawn_data_array_str : public spawn_data_base {
  MASH_CLASS_GLUE(spawn_data_array_str, "spawn_data_array_str", spawn_data_base)

 public:
  spawn_data_array_str() : values{} {}
  explicit spawn_data_array_str(mash_in_place_t t) : spawn_data_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  bool is_array() const override { return true; }
  bool is_str() const override { return true; }

  mash_string_list values;
};

// Binds the spawn data, no-spawn zone and neighbourhood definition classes
// to the class registry (before it is filled).
void bind_spawn_record_mash_classes();

// ---- optional data ----

class script_instance;

// The first spawn data record of the list whose name is `name` exactly
// (case-sensitive, up to 65535 characters); other record kinds are passed
// over. Null when none.
const spawn_data_base* spawn_data_find(const mash_ptr_vector<>& records, const char* name);
// A live spawn item's optional data: the records of its reserved spawn
// position first, then its owner's (either list may be null).
const spawn_data_base* spawn_data_find_optional(const mash_ptr_vector<>* position, const mash_ptr_vector<>* owner,
                                                const char* name);
// The optional data of the live spawn item that runs the script instance,
// and whether it has any (the position's records, then the owner's); none
// for an instance that no live item runs.
const spawn_data_base* find_optional_data(const script_instance* instance, const char* name);
bool has_any_optional_data(const script_instance* instance);

// ---- spawn locations ----


// The id of an entity made for a spawn location: a name ending in '*' names
// an id family (the rest of the name) and takes its next free id; any other
// name is its own string_hash, the same each time.
uint32_t spawn_location_entity_id(const char* entity_name);

// The combat id of a spawned entity: the hash of its script data's
// "Combat_ID" text, or the spawning side's default one when it has no
// script data or no such value.
string_hash combat_id_of(const entity_base* e);
// The default combat id. TODO(world): which name the spawning side keeps as
// its default is not known; it is the empty name.
extern string_hash g_spawn_default_combat_id;

// In place: letters A-Z become lower case and spaces '_'.
void spawn_name_normalize(char* text);

// ---- the spawn tables' hero damage ----

// While `on`, a process-wide timer grows by dt; each time it reaches 1 s the
// hero takes 50 points (damage kind 8, mode 2) from behind (its negated z
// axis) and the timer starts again.
void spawn_table_manager_hero_damage_tick(float dt, bool on, entity_base* hero);
// Back to no time gathered (a new session).
void spawn_table_hero_damage_reset();

// ---- spawn resources ----

inline constexpr uint32_t spawn_points_resource_type = 62;        // JSON_SPAWNPOINTS
inline constexpr uint32_t neighborhood_info_resource_type = 63;   // JSON_NEIGHBORHOODINFO
inline constexpr uint32_t spawn_items_resource_type = 66;         // JSON_SPAWNITEMS

// The resource "global" of the spawn items in the current pack context.
void* spawn_items_find_global();
void* spawn_points_get(uint32_t name_hash);
void* neighborhood_info_get(uint32_t name_hash);
// JSON_UPGRADES: rpg_upgrades_resource_type.
void* upgrades_get(uint32_t name_hash);
