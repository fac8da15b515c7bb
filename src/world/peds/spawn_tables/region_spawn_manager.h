#pragma once
// The region spawn manager: spawn tables and spawning per region.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity;

// What the spawn manager asks of the areas above it and of the AI's
// spectacle points (places of interest that make nearby pedestrians stop and
// watch); by default the spectacle points of the AI's civilian code answer.
struct region_spawn_services {
  entity* (*hero)();
  // (position, kind, radius, time, entity, 0.0) -> the point's index in the
  // table of 200; the same entity and kind reuse their slot.
  int32_t (*spectacle_add_point_of_interest)(const vector3d& position, int32_t kind, float radius, float time,
                                             entity_handle who, float extra);
  // Indices of 200 and above are ignored.
  void (*spectacle_remove_point)(int32_t index);
};
extern service_table<region_spawn_services> region_spawn;

// The spawn settings of the current neighbourhood, as the manager keeps them.
// TODO(world): the spawn tables choose them; until then there are none.
struct region_spawn_settings {
  uint8_t spectacle;  // the hero draws a crowd here
};

struct region;
// A region's spawn data.
// TODO(world): its contents, built from the region's, its district's and
// the global spawn resources.
struct region_spawn_interface {
  enum PedReactionType : int32_t {};

  // A predicate over a value that lies elsewhere: is it below the
  // threshold?
  template <class T>
  struct is_less_than {
    const T* value;
    int32_t threshold;
    bool operator()() const { return static_cast<int32_t>(*value) < threshold; }
  };
};

// The spawn interface of a region or district from its spawn resources.
// TODO(world): the region, district and global spawn data it completes;
// until they load none is built (null).
region_spawn_interface* region_spawn_interface_build(uint32_t name_hash, const char* name);

class region_spawn_manager {
 public:
  static constexpr int32_t region_entry_count = 8;

  region_spawn_manager();
  ~region_spawn_manager();

  // Spawning by region for the frame, with the smoothed frame time.
  void frame_advance(float dt);

  // The hero as a spectacle: while the current settings want it, he holds a
  // point of interest of kind 1 (radius 25); the point goes when they stop
  // wanting it or on a refresh request (the next frame then makes it anew).
  void update_hero_spectacle_point();

  // The region table: for each of 8 entries the spawn interface of a loaded
  // region (null: a free entry), the hash of the region's name and the
  // region. add_region_entry fills the first free entry and answers its
  // index (-1 with all 8 taken: the interface is then not recorded).
  // TODO(world): regions enter it as their packs load (their interfaces
  // built from the spawn resources).
  int32_t add_region_entry(region_spawn_interface* spawn_interface, uint32_t name_hash, region* r);
  // A region that unloads leaves every entry of its name (the hash of its
  // name text).
  void on_region_unloaded(const region* r);
  void clear_region_entries(uint32_t name_hash);
  region_spawn_interface* entry_interface[region_entry_count] = {};
  uint32_t entry_name_hash[region_entry_count] = {};
  region* entry_region[region_entry_count] = {};

  // The interfaces of the districts that region interfaces are completed
  // from, two at a time: the first entry of the name's hash with an
  // interface answers and becomes the one used last; a miss builds the
  // interface (null included) into the entry after the one used last.
  using interface_builder = region_spawn_interface* (*)(uint32_t name_hash, const char* name);
  region_spawn_interface* district_interface_cache_find(const char* name,
                                                        interface_builder build = region_spawn_interface_build);
  region_spawn_interface* district_cache_interface[2] = {};
  uint32_t district_cache_hash[2] = {};
  int32_t district_cache_last = -1;

  // While set, the hero takes damage every second (spawn_records.h).
  uint8_t hero_damage = 0;
  const region_spawn_settings* current_settings = nullptr;
  int32_t hero_spectacle_point_index = -1;
  int32_t hero_spectacle_point_kind = -1;
  uint8_t hero_spectacle_refresh = 0;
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
