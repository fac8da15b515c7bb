#pragma once
// The region spawn manager: the process-wide owner of the spawning side of
// the population. It makes the spawn table, region pack and summon managers
// (not in pack-building mode), keeps the 8-entry table of loaded regions and
// their spawn interfaces, tracks the region and neighbourhood the hero is
// in, and runs the population frame in its fixed order. The app's world
// registration creates it; callers reach it through g_region_spawn_manager
// and do nothing while that is null.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"

class entity;
class neighborhood_definition;
struct neighborhood_interface;
struct neighborhood_set;

// What the spawn manager asks of the areas above it and of the AI's
// spectacle points is mission_ui's (world/missions/mission_manager_hooks.h).

// The spawn settings of the current neighbourhood, as the manager keeps them.
// TODO(world): which record of the neighbourhood or spawn data the manager's
// current settings are is not known; none is set, so the hero draws no
// crowd.
struct region_spawn_settings {
  uint8_t spectacle;  // the hero draws a crowd here
};

struct region;

class region_spawn_manager {
 public:
  static constexpr int32_t region_entry_count = 8;

  // Not in pack-building mode: the spawn table, region pack and summon
  // managers, each in its global pointer; in pack-building mode nothing.
  region_spawn_manager();
  // Deletes the three managers it made.
  ~region_spawn_manager();

  // The population frame, with the smoothed frame time, in this order: the
  // hero's region and neighbourhood tracking, the spawn table manager, the
  // summon manager, the region pack manager.
  void frame_advance(float dt);

  // A new game's level: the managers load, the "neighborhoods" resource is
  // bound (null when absent), the current region and the region table are
  // cleared. The current set and neighbourhoods stay.
  void level_init(const char* level_name, void* level_pack);

  // World streaming, as a region's pack has loaded: the "global" interface
  // is looked up once, then the region's interface is found or built and
  // entered in the table. Null regions are ignored.
  region_spawn_interface* on_region_loaded(region* r);
  // The region's entry when it has one, else its interface built and put
  // in the first free entry (not recorded with all 8 taken); null when none
  // can be built.
  region_spawn_interface* get_region_interface(region* r);
  region_spawn_interface* load_global_interface();

  // The hero's region: found under the hero (the current one tried first)
  // and matched against the table; nothing at all without a hero.
  void track_hero_region();
  // The entry of the region's name (current_entry; -1 for none); on a match
  // with a set in force the neighbourhood is refreshed.
  int32_t match_region_entry(region* r);
  // Chooses again the set (the last whose condition holds), then, for the
  // current entry's region, its neighbourhood (raising
  // NEIGHBORHOOD_CHANGED(str) when it changes) and meta neighbourhood.
  void refresh_neighborhood();

  // Copies of the names in force; empty when there is none.
  mString get_neighborhood_name() const;
  mString get_meta_neighborhood_name() const;
  mString get_neighborhood_set_name() const;

  // The hero as a spectacle: while the current settings want it, he holds a
  // point of interest of kind 1 (radius 25); the point goes when they stop
  // wanting it or on a refresh request (the next frame then makes it anew).
  void update_hero_spectacle_point();

  // The region table: for each of 8 entries the spawn interface of a loaded
  // region (null: a free entry), the hash of the region's name and the
  // region. add_region_entry fills the first free entry and answers its
  // index (-1 with all 8 taken: the interface is then not recorded).
  int32_t add_region_entry(region_spawn_interface* spawn_interface, uint32_t name_hash, region* r);
  // A region that unloads leaves every entry of its name (the hash of its
  // name text). When that was the hero's entry, the hero stands in no
  // region until the next tracking step finds one: a region loaded into
  // the freed entry meanwhile must not pass for the hero's.
  void on_region_unloaded(const region* r);
  void clear_region_entries(uint32_t name_hash);
  region_spawn_interface* entry_interface[region_entry_count] = {};
  uint32_t entry_name_hash[region_entry_count] = {};
  region* entry_region[region_entry_count] = {};

  // The interfaces of the districts that region interfaces are completed
  // from, two at a time: the first entry of the name's hash with an
  // interface answers and becomes the one used last; a miss builds the
  // interface (null included) into the entry after the one used last.
  // A null builder builds with region_spawn_interface_build.
  using interface_builder = region_spawn_interface* (*)(uint32_t name_hash, const char* name);
  region_spawn_interface* district_interface_cache_find(const char* name, interface_builder build = nullptr);
  region_spawn_interface* district_cache_interface[2] = {};
  uint32_t district_cache_hash[2] = {};
  int32_t district_cache_last = -1;

  // Bit 0: the "global" interface was looked up and is not there; it is
  // never looked up again.
  uint32_t flags = 0;
  // Set by the scripts: the spawn table manager fills its quotas even while
  // a mission runs.
  uint8_t populating_mission = 0;
  region* current_region = nullptr;
  int32_t current_entry = -1;
  region_spawn_interface* global_interface = nullptr;
  neighborhood_interface* neighborhoods = nullptr;
  const neighborhood_set* current_set = nullptr;
  const neighborhood_definition* current_neighborhood = nullptr;
  const neighborhood_definition* current_meta_neighborhood = nullptr;

  // While set, the hero takes damage every second (spawn_records.h).
  uint8_t hero_damage = 0;
  const region_spawn_settings* current_settings = nullptr;
  int32_t hero_spectacle_point_index = -1;
  int32_t hero_spectacle_point_kind = -1;
  uint8_t hero_spectacle_refresh = 0;
  // A special spawn is current and its pack is loaded (the save flow waits
  // while it is). TODO(world): what a special spawn is, and what makes one
  // current, is not known; none is.
  bool is_special_pack_loaded() const { return false; }

 private:
  // Which of the three managers this manager made (and so deletes).
  bool made_spawn_table_manager = false;
  bool made_region_pack_manager = false;
  bool made_summon_manager = false;
};

extern region_spawn_manager* g_region_spawn_manager;

// After a saved game is restored: the spawn table selection, when there is
// one, selects the current neighbourhood's spawn tables again.
void spawn_table_selector_reselect();

// The spawn data's persistence object: two words that the app allocates and
// leaves unconstructed; the session start hands it the level.
//
// TODO(world): what its set_level does with the level is not known; it is
// not called.
struct spawn_data_persistence {
  uint32_t words[2];
};
static_assert(sizeof(spawn_data_persistence) == 8, "two words");

extern spawn_data_persistence* g_spawn_data_persistence;
