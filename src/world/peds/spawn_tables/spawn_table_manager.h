#pragma once
// The spawn table manager: which spawn items the city brings to life and
// when. The region spawn manager makes it and reaches it through a
// process-wide pointer; the scripts' zone functions go through it and do
// nothing while it does not exist.
//
// TODO(world): the pacing, the quotas and the live items (the city-life
// issue); for now the manager loads its selection's tables and gives back
// the positions its respawn records held.

#include <vector>

#include "core/base/stub_log.h"
#include "world/peds/spawn_tables/reserved_spawn_position.h"
#include "world/peds/spawn_tables/spawn_table_selection.h"

class spawn_table_manager {
 public:
  spawn_table_selection selection;
  // Pacing of the population (the region spawn manager sets it to 80 as it
  // makes the manager). TODO(world): what paces by it.
  int32_t pacing = 0;

  // Reserved positions the manager made (and frees on release) and those
  // that belong to spawn point data (only unlisted on release).
  // TODO(world): the position search fills them.
  std::vector<reserved_spawn_position*> owned_positions;
  std::vector<reserved_spawn_position*> borrowed_positions;

  void load(const char* level_name, void* level_pack) { selection.load_tables(); }
  // Set by the scripts: the collectible orbs stay hidden and nothing is
  // collected while it is non-zero.
  uint8_t collectibles_disabled = 0;

  // The level's spawn tables, chosen for the neighbourhood later.
  // Its frame: the collectible orbs first, then (TODO(world)) the nearest
  // quest giver, pacing, despawning and the quota fill.
  void frame_advance(float dt);
  // An owned position loses its claim, its spawn data and its memory; a
  // borrowed one is only unlisted; one in neither list is left as it is.
  void release_position(reserved_spawn_position* at);
};

extern spawn_table_manager* g_spawn_table_manager;
