#pragma once
// The region spawn manager: spawn tables and spawning per region.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include <cstdint>

class region_spawn_manager {
 public:
  region_spawn_manager();
  ~region_spawn_manager();

  // Spawning by region for the frame, with the smoothed frame time.
  void frame_advance(float dt);
  // A special spawn is current and its pack is loaded (the save flow waits
  // while it is). TODO(world): special spawns; none is current until they
  // exist.
  bool is_special_pack_loaded() const { return false; }
};

extern region_spawn_manager* g_region_spawn_manager;

// After a saved game is restored: the spawn-table selector, when there is
// one, selects the current neighbourhood's spawn tables again.
// TODO(world): the selector; until it exists there is nothing to select.
void spawn_table_selector_reselect();

// The spawn data's persistence object: two words that the app allocates and
// leaves unconstructed; the session start hands it the level.
//
// TODO(world): its set_level.
struct spawn_data_persistence {
  uint32_t words[2];
};
static_assert(sizeof(spawn_data_persistence) == 8, "two words");

extern spawn_data_persistence* g_spawn_data_persistence;
