#pragma once
// The spawn table manager: which spawn items the city brings to life and
// when. The region spawn manager makes it and reaches it through a
// process-wide pointer; the scripts' zone functions go through it and do
// nothing while it does not exist.
//
// TODO(world): the spawn tables themselves (loading, the selection by
// neighbourhood, quotas, live items); for now the manager holds its
// selection's named zone collections.

#include "core/base/stub_log.h"
#include "world/peds/spawn_tables/flag_collections.h"
#include "world/peds/spawn_tables/spawn_items.h"
#include "world/peds/spawn_tables/spawn_zone_registries.h"

// The spawn tables chosen for the current neighbourhood, and the zones the
// scripts named.
struct spawn_table_selection {
  named_zone_registry no_spawn_zones;
  named_zone_registry arbitrary_regions;
  // The loaded spawn items and flag collections by name: meta items pick
  // their children here and the flag requirements of items are matched
  // here. TODO(world): filled from the loaded spawn tables.
  spawn_item_registry items;
  flag_collection_registry flag_collections;

  // Back to no choice: both zone collections go. TODO(world): the
  // manager's reset (a mission's start and clean-up, a restart of play)
  // runs it.
  void reset() {
    no_spawn_zones.clear();
    arbitrary_regions.clear();
  }
};

class spawn_table_manager {
 public:
  spawn_table_selection selection;
  // Pacing of the population (the region spawn manager sets it to 80 as it
  // makes the manager). TODO(world): what paces by it.
  int32_t pacing = 0;

  // The level's spawn tables. TODO(world): loading them.
  void load(const char* level_name, void* level_pack) {}
  // Its frame: pacing, despawning and the quota fill. TODO(world): all of it.
  void frame_advance(float dt) { frame_trace("spawn_table_manager::frame_advance", dt); }
};

extern spawn_table_manager* g_spawn_table_manager;
