#pragma once
// The spawn table selection: the working set of the spawn table manager.
// Which spawn items the quotas draw from, which stand always on, which run
// across neighbourhoods, which the quests and the mission scripts added,
// which pacing table and which no-spawn set are in force. It is chosen
// again from the loaded global spawn table whenever the hero's
// neighbourhood, the loaded region packs or the mission state change, by
// the conditions of the rules that each neighbourhood's table carries. It
// also keeps the quest giver records and chooses the nearest giver, whose
// pack the region pack manager brings in.
//
// The pools point at spawn items that live in the loaded item collections;
// the selection never frees an item, and a pool may hold one item more
// than once.
//
// The live items of an item a rule removes are despawned through the spawn
// table manager. A mission's items bring their script packs through the
// pack memory (mission_memory_manager.h).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "world/peds/spawn_tables/regions/flag_collections.h"
#include "world/peds/spawn_tables/tables/persistence_values.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

class entity;
class script_instance;
struct quest_giver_descriptor;
struct quest_giver_record;

// The loaded spawn point lists by name (exact, case-sensitive); owns nothing.
struct spawn_point_list_registry {
  std::map<std::string, spawn_point_list*, std::less<>> by_name;

  // A later list of a name replaces an earlier one.
  void add(spawn_point_list* list) {
    if (list != nullptr)
      by_name.insert_or_assign(std::string(list->name.c_str(), static_cast<size_t>(list->name.length())), list);
  }
  spawn_point_list* find(const char* name) const {
    if (name == nullptr) return nullptr;
    auto it = by_name.find(std::string_view(name));
    return it != by_name.end() ? it->second : nullptr;
  }
  void clear() { by_name.clear(); }
};

// One save of a live item's script: how long (seconds) it waits for the
// item to respawn, and its values by name, owned.
struct spawn_persistence_record {
  spawn_persistence_record() = default;
  spawn_persistence_record(const spawn_persistence_record&) = delete;
  spawn_persistence_record& operator=(const spawn_persistence_record&) = delete;
  ~spawn_persistence_record() {
    for (auto& entry : values) delete entry.second;
  }

  float number = 0.0f;
  std::map<mString, persistence_data_base*, zone_name_less> values;
};

// A despawned live item kept ready to come back where it stood when the
// hero returns. The spawn table manager's despawn pass makes them and its
// respawn pass spends them.
struct spawn_respawn_record {
  reserved_spawn_position* position = nullptr;
  static_spawn_item* item = nullptr;
  float age = 0.0f;
  uint8_t counted_as_quest = 0;
  uint8_t position_was_borrowed = 0;
  uint32_t instance_name = 0;  // the name hash of the despawned item's script instance
  spawn_persistence_record* saved_state = nullptr;  // owned
};

// A mission's category of city-life encounters: its id comes from the live
// items' serial counter, so ids and serials never meet.
struct mission_category_record {
  uint32_t id = 0;
  const script_instance* owner = nullptr;
  std::map<std::string, uint32_t> important_entities;  // entity handles
};

struct spawn_table_selection {
  spawn_table_selection() = default;
  spawn_table_selection(const spawn_table_selection&) = delete;
  spawn_table_selection& operator=(const spawn_table_selection&) = delete;
  // Frees its vectors, the respawn records and saved states, the pacing
  // override and the zone collections; the quest giver records are the
  // quest code's and only the vector goes; the spawn table data and the
  // registries it points at are the resource's.
  ~spawn_table_selection();

  // ---- loading ----

  // The level's global spawn table (type 60, "global"; null when absent),
  // and the registries built from it.
  void load_tables();
  // The three registries emptied and filled from the tables: every item of
  // every static item collection, every list of every spawn point list
  // collection, every flag collection; a later entry of a name replaces an
  // earlier one. The tables keep pointers to them, so that releasing the
  // tables empties them.
  void build_registries();

  // ---- choosing the tables ----

  // The quest givers choose their locations; then, between missions only,
  // the pools are rebuilt for the current neighbourhood: its table's item
  // rules, pacing tables and no-spawn sets, the item rules of the set's
  // table and of the meta neighbourhood's table, and those of the table
  // "cross_neighborhood_hard_coded". When any rule held (the last three
  // excepted) every respawn record is dropped. Nothing without tables.
  void update_for_neighborhood();
  // Each name in order: skipped when the ambient pool holds an item of that
  // name already or the registry has none; else into the pool its type
  // tests choose (random, cross-neighbourhood, friendly, always on, else
  // ambient).
  void add_table_items(const mash_string_list& names);
  // Each name in order: "ALL" empties the pools and ends the list;
  // otherwise every item of the name leaves the ambient pool and the random
  // candidates, and the always-on, cross-neighbourhood and friendly lists
  // with their live items.
  void remove_table_items(const mash_string_list& names);
  // The ambient and friendly pools, the random candidates, the always-on
  // and cross-neighbourhood items; the stars pool and the quest lists stay.
  void clear_pools();
  // When play restarts: the cross-neighbourhood items of both kinds, the
  // always-on items, the random candidates, the quest pool and the quest
  // always-on items.
  void clear_all_pools();
  // The pacing's first steps, nothing without tables: each random
  // candidate whose update answers yes joins the ambient pool, again when
  // it stands there already, so the pool grows until the pools clear; each
  // always-on item's update runs (its answer unused). The spawn table
  // manager's pacing runs it every frame.
  void update_pool_items(float dt);

  // ---- the quest system's and the missions' items ----

  void add_quest_item(const char* name);
  void remove_quest_item(const char* name);
  // The share of the quest quota (0.5 with a quest item to draw, else 0),
  // the limit (the scripted quest items' live limits and one per quest
  // cross-neighbourhood item) and whether any of them has none.
  void update_quest_share();
  // Into the ambient pool (again if there already) for the running mission.
  void push_mission_item(const char* name);
  // Its first place in the ambient pool goes.
  void pop_mission_item(const char* name);

  // Off: the script's pacing table goes. On: it is made when missing and
  // takes these figures (spawn interval 0); while it exists it is the
  // pacing table in force.
  void set_pacing_override(bool on, uint32_t min_count, uint32_t max_count, float ramp_time, float rest_time,
                           float hold_time, uint32_t completions_to_rest);
  // The override when there is one, else the table the rules chose.
  const spawn_pacing_table* pacing_table_in_force() const {
    return pacing_override != nullptr ? pacing_override : current_pacing_table;
  }

  // ---- the quest givers ----

  // Special givers appear while they offer a quest and go otherwise; of
  // the others present with a location the nearest to the hero in the
  // ground plane (the first of equals) is asked of the region pack
  // manager, and kept unless it refuses. Nothing without a hero.
  void update_nearest_quest_giver();
  // The record the entry links to is unlisted and freed and the link
  // cleared; a record not listed is left alone.
  void remove_quest_giver_record(quest_giver_descriptor* entry);

  // ---- look-ups ----

  // The first neighbourhood table of the global table whose name is the
  // text (exactly); null without tables or match.
  spawn_item_collection* find_spawn_table(const char* name) const;
  // The tables of the current neighbourhood, neighbourhood set and meta
  // neighbourhood, as the region spawn manager names them.
  spawn_item_collection* find_neighborhood_spawn_table() const;
  spawn_item_collection* find_neighborhood_set_spawn_table() const;
  spawn_item_collection* find_meta_neighborhood_spawn_table() const;
  static_spawn_item* spawn_item_registry_find(const char* name) const { return items.find(name); }
  flag_collection_base* find_flag_collection(const char* name) const { return flag_collections.find(name); }
  spawn_point_list* find_spawn_point_list(const char* name) const { return spawn_point_lists.find(name); }

  // Whether a candidate position lies in a zone kept free of spawns: a
  // script's named zone (in name order), then a zone of the neighbourhood's
  // no-spawn set in force.
  bool is_in_no_spawn_zone(const vector3d& point) const;

  // Back to no choice: both zone collections go. The manager's reset (a
  // mission's start and clean-up, a restart of play) runs it.
  // ---- persistence of spawn item scripts ----
  //
  // A record is started pending under the caller's name hash, filled by
  // name, handed at its end to the respawn record the caller's item left,
  // and read by the item respawned from it. Callers are name hashes for the
  // writes and instances for the reads, which go through the live items.

  // A new pending record with its time-out; an earlier pending one goes.
  void persistence_start_save(uint32_t caller, float number);
  // The value (taken) under the name in the caller's pending record, over
  // any earlier value of the name; without a pending record it is freed.
  void persistence_save_value(uint32_t caller, const char* name, persistence_data_base* value);
  // The pending record handed to the first respawn record of the caller's
  // name, over (and destroying) a saved state already there; without such
  // a respawn record or a pending record nothing happens.
  void persistence_end_save(uint32_t caller);
  // Whether a listed live item owning the caller has a saved state.
  bool persistence_has_data(const script_instance* caller) const;
  // The named value of that saved state, or null (an absent name is
  // entered with no value); null when no item owning the caller has one.
  persistence_data_base* persistence_get_value(const script_instance* caller, const char* name);
  // A live item going: its saved state destroyed and the pending record of
  // its instance dropped. Called before the item releases its instance.
  void forget_persistence_of(const active_spawn_item* item);

  void reset() {
    no_spawn_zones.clear();
    arbitrary_regions.clear();
  }

  // ---- fields ----

  uint32_t max_active_spawn_items = 5;
  uint32_t wanted_quest = 0;
  uint32_t active_quest = 0;
  uint32_t wanted_ambient = 5;
  uint32_t active_ambient = 0;
  std::vector<quest_giver_record*> quest_givers;  // the records are the quest code's
  quest_giver_record* nearest_quest_giver = nullptr;
  // The live items: started this frame or still waiting for their packs,
  // then running (owned: whoever takes one out destroys it).
  std::vector<active_spawn_item*> new_items;
  std::vector<active_spawn_item*> live_items;
  std::vector<spawn_respawn_record*> respawn_records;  // owned
  std::map<uint32_t, spawn_persistence_record*> pending_saves;  // owned
  // Keyed by the live item's serial, not its address: a freed item's
  // address comes back for the next one, which must not read its data.
  std::map<uint32_t, spawn_persistence_record*> saved_state_by_item;  // owned
  spawn_table_interface* tables = nullptr;
  named_zone_registry no_spawn_zones;
  named_zone_registry arbitrary_regions;
  // The neighbourhood's no-spawn set in force (read by the position search).
  const no_spawn_set* current_no_spawn_set = nullptr;
  std::vector<static_spawn_item*> ambient_pool;
  std::vector<static_spawn_item*> friendly_pool;
  std::vector<static_spawn_item*> stars_pool;  // stars mode only, which nothing turns on
  std::vector<static_spawn_item*> always_on_items;
  std::vector<static_spawn_item*> random_candidates;
  std::vector<cross_neighborhood_spawn*> cross_neighborhood_items;
  std::vector<static_spawn_item*> quest_pool;
  std::vector<static_spawn_item*> quest_always_on_items;
  std::vector<cross_neighborhood_spawn*> quest_cross_neighborhood_items;
  // The city-life categories missions made, by name (empty until the first).
  std::map<std::string, std::vector<mission_category_record>> mission_categories;
  const spawn_pacing_table* current_pacing_table = nullptr;  // not owned
  spawn_pacing_table* pacing_override = nullptr;             // owned
  uint8_t quest_unlimited = 0;
  uint32_t quest_limit = 0;
  float quest_share = 0.0f;
  // The pacing machine's state (the spawn table manager's pacing runs it).
  float spawn_interval_timer = 0.0f;
  float phase_timer = 0.0f;
  float ramp_timer = 0.0f;
  uint32_t total_wanted = 0;
  uint32_t completions = 0;
  uint32_t pacing_state = 2;
  float city_life_timer = 0.0f;
  // Stars mode: nothing turns it on, so these keep their first values.
  uint8_t stars_mode = 0;
  uint32_t stars_level = 0;
  int32_t stars_effect_handles[2] = {-1, -1};
  uint32_t stars_values[2] = {0, 0};
  // The collectible orbs, made hidden as the tables load and destroyed
  // through the world with the selection; null where one could not be made.
  entity* orb_entities[15] = {};

  // The loaded spawn items, spawn point lists and flag collections by name:
  // meta items pick their children here, the position search finds its
  // lists here and the flag requirements of items are matched here.
  spawn_item_registry items;
  flag_collection_registry flag_collections;
  spawn_point_list_registry spawn_point_lists;

 private:
  // The item rules of a table whose conditions hold, in order; whether one held.
  bool apply_item_rules(spawn_item_collection& table);
  // Every respawn record goes: its position released, its saved state destroyed.
  void drop_respawn_records();
  // Each live item of the item, in live_items then in new_items, removed
  // and destroyed.
  void despawn_live_items_of(const static_spawn_item* item, bool count_as_quest);
  // With markers, the cross-neighbourhood item's radar and map markers
  // removed.
  void clear_cross_neighborhood_markers(cross_neighborhood_spawn* item, bool remove_markers);
};

// The type 60 handler's release of the global table: the registries it
// points at are emptied, and a selection that held it holds no tables.
void spawn_tables_released(spawn_table_interface& tables);
