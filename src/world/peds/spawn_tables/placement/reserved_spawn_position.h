#pragma once
// A place a live spawn item stands at: the spawn points of the spawn point
// lists are stored in this shape (40 bytes), and the position search hands
// out positions of the same shape to the items it places.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/mash/mash_ptr_vector.h"
#include "world/peds/spawn_tables/spawn_records.h"

struct mash_info;

// The hold a live item has on the spawn point it was placed at: the default
// position search makes one for each position it hands out (a copy of the
// region point), and the manager's release destroys it.
struct spawn_point_claim {
  virtual ~spawn_point_claim() = default;
};

struct reserved_spawn_position {
  vector3d position;
  mash_ptr_vector<spawn_data_base> spawn_data;  // read by the live item's script by name
  uint8_t separated;
  uint8_t in_use;  // 1 from the start of the live item standing here to the release of the position
  uint8_t pad_34_[2];
  spawn_point_claim* claim;

  // The spawn data records (the image itself is 40 bytes that need no fix-up).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // After loading: the records' own after-load steps; neither held nor claimed.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(reserved_spawn_position) == 40);
static_assert(offsetof(reserved_spawn_position, spawn_data) == 12);
static_assert(offsetof(reserved_spawn_position, separated) == 32);
static_assert(offsetof(reserved_spawn_position, in_use) == 33);
static_assert(offsetof(reserved_spawn_position, claim) == 36);
