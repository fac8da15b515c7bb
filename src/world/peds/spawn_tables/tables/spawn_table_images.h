#pragma once
// The spawn tables as they load from packs: the global spawn table (type
// 60), the spawn table of each neighbourhood (61), the spawn point lists
// (62) and the spawn items (66). Each is an image fixed up where it lies;
// the selection and the position search read them there. Their handlers are
// installed with the world's.
//
// Every list is a 20-byte vector in the image, its elements in the data
// behind it; a rule's condition is a pointer behind a marker byte (none:
// the rule holds); a reference names another spawn resource by name hash
// and is resolved by type once loaded (a hash of 0, or a name not loaded,
// gives null, which readers skip).

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"
#include "resources/packs/pack_format.h"
#include "world/peds/spawn_tables/regions/flag_collections.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_lists.h"

struct mash_info;
struct state_condition;

inline constexpr uint32_t spawn_table_resource_type = 60;            // JSON_SPAWNTABLE
inline constexpr uint32_t spawn_item_collection_resource_type = 61;  // JSON_SPAWNPROGRESSION
// 62 (spawn point lists) and 66 (spawn items): spawn_records.h.

// Another spawn resource by name, resolved after loading.
struct spawn_table_reference {
  uint32_t name_hash;
  void* resource;
};
static_assert(sizeof(spawn_table_reference) == 8);

// Which items a neighbourhood's pools take ("ALL": every item) and which
// they drop again, while the condition holds.
struct item_set_rule {
  mString first_name;
  mString second_name;
  mash_string_list add_names;
  mash_string_list remove_names;
  state_condition* condition;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(item_set_rule) == 68);
static_assert(offsetof(item_set_rule, add_names) == 24);
static_assert(offsetof(item_set_rule, remove_names) == 44);
static_assert(offsetof(item_set_rule, condition) == 64);

struct name_triple {
  mString first;
  mString second;
  mString third;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(name_triple) == 36);

// Loaded with the tables; the spawning code itself does not read them (the
// region pack manager reads those of the neighbourhood tables).
struct name_triple_rule {
  mString first_name;
  mString second_name;
  mash_record_vector<name_triple> triples;
  state_condition* condition;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(name_triple_rule) == 48);
static_assert(offsetof(name_triple_rule, triples) == 24);
static_assert(offsetof(name_triple_rule, condition) == 44);

// How fast and how much city life comes while the condition holds.
struct spawn_pacing_table {
  mString first_name;
  mString second_name;
  uint32_t min_count;
  uint32_t max_count;
  float spawn_interval;
  float ramp_time;
  float hold_time;
  float rest_time;
  uint32_t completions_to_rest;
  state_condition* condition;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(spawn_pacing_table) == 56);
static_assert(offsetof(spawn_pacing_table, min_count) == 24);
static_assert(offsetof(spawn_pacing_table, completions_to_rest) == 48);
static_assert(offsetof(spawn_pacing_table, condition) == 52);

// Zones kept free of spawns while the condition holds.
struct no_spawn_set {
  mString first_name;
  mString second_name;
  mash_ptr_vector<no_spawn_base> zones;
  state_condition* condition;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(no_spawn_set) == 48);
static_assert(offsetof(no_spawn_set, zones) == 24);
static_assert(offsetof(no_spawn_set, condition) == 44);

// One act's entry of the global spawn table.
struct stars_entry {
  mString name;
  mash_string_list_list lists;
  state_condition* condition;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(stars_entry) == 36);
static_assert(offsetof(stars_entry, lists) == 12);
static_assert(offsetof(stars_entry, condition) == 32);

struct spawn_point_list {
  mString name;
  mash_record_vector<reserved_spawn_position> points;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(spawn_point_list) == 32);
static_assert(offsetof(spawn_point_list, points) == 12);

// Type 60: the global spawn table.
struct spawn_table_interface {
  uint32_t name_hash;
  mash_record_vector<spawn_table_reference> item_collections;        // type 61
  mash_record_vector<spawn_table_reference> spawn_point_collections; // type 62
  mash_record_vector<spawn_table_reference> static_item_collections; // type 66
  mash_ptr_vector<flag_collection_base> flag_collections;
  mash_string_list names;
  mash_record_vector<name_triple_rule> name_triple_rules;
  mash_record_vector<stars_entry> stars;  // one per act
  // Run time: the selection's item, spawn point list and flag collection
  // registries, built after loading (spawn_table_selection.h); the release
  // empties them.
  void* registries[3];

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, the references resolved by type, the records' own
  // after-load steps, the registries cleared.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(spawn_table_interface) == 156);
static_assert(offsetof(spawn_table_interface, item_collections) == 4);
static_assert(offsetof(spawn_table_interface, spawn_point_collections) == 24);
static_assert(offsetof(spawn_table_interface, static_item_collections) == 44);
static_assert(offsetof(spawn_table_interface, flag_collections) == 64);
static_assert(offsetof(spawn_table_interface, names) == 84);
static_assert(offsetof(spawn_table_interface, name_triple_rules) == 104);
static_assert(offsetof(spawn_table_interface, stars) == 124);
static_assert(offsetof(spawn_table_interface, registries) == 144);

// Type 61: the spawn table of one neighbourhood, found by its name.
struct spawn_item_collection {
  uint32_t name_hash;
  mString neighborhood;
  mash_record_vector<item_set_rule> item_rules;
  mash_record_vector<name_triple_rule> name_triple_rules;
  mash_record_vector<spawn_pacing_table> pacing_tables;
  mash_record_vector<no_spawn_set> no_spawn_sets;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(spawn_item_collection) == 96);
static_assert(offsetof(spawn_item_collection, neighborhood) == 4);
static_assert(offsetof(spawn_item_collection, item_rules) == 16);
static_assert(offsetof(spawn_item_collection, name_triple_rules) == 36);
static_assert(offsetof(spawn_item_collection, pacing_tables) == 56);
static_assert(offsetof(spawn_item_collection, no_spawn_sets) == 76);

// Type 62: named lists of spawn points.
struct spawn_point_list_collection {
  uint32_t name_hash;
  mash_record_vector<spawn_point_list> lists;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Every point neither held nor claimed: a reload forgets the holds.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(spawn_point_list_collection) == 24);

// Type 66: spawn items of the nine classes.
struct static_spawn_item_collection {
  uint32_t name_hash;
  mash_ptr_vector<static_spawn_item> items;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(static_spawn_item_collection) == 24);

// The handlers of types 60, 61, 62 and 66.
void install_spawn_table_resource_handlers();
// Binds the classes the spawn tables hold (items and flag collections) to
// the class registry, before it is filled.
void bind_spawn_table_mash_classes();
