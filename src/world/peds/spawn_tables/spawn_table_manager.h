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
  // Set by the region pack manager while live items wait for their packs
  // to leave, cleared when its unload pass has emptied. TODO(world): the
  // quota fill reads it.
  uint8_t quota_blocked = 0;

  // Reserved positions the manager made (and frees on release) and those
  // that belong to spawn point data (only unlisted on release).
  std::vector<reserved_spawn_position*> owned_positions;
  std::vector<reserved_spawn_position*> borrowed_positions;

  // The distances the population keeps to the hero: new items appear in the
  // ring of the minimum and maximum about a point the lookahead ahead of
  // the hero, and go beyond the despawn distance.
  float spawn_min_distance = 90.0f;
  float spawn_max_distance = 200.0f;
  float despawn_distance = 300.0f;
  float lookahead_distance = 24.0f;

  // The level's spawn tables, chosen for the neighbourhood later.
  void load(const char* level_name, void* level_pack) { selection.load_tables(); }
  // Set by the scripts: the collectible orbs stay hidden and nothing is
  // collected while it is non-zero.
  uint8_t collectibles_disabled = 0;

  // Its frame: the collectible orbs first, then (TODO(world)) the nearest
  // quest giver, pacing, despawning and the quota fill.
  void frame_advance(float dt);
  // An owned position loses its claim, its spawn data and its memory; a
  // borrowed one is only unlisted; one in neither list is left as it is.
  void release_position(reserved_spawn_position* at);
  // No other held position, owned or borrowed, lies within 90 units of it
  // in the ground plane.
  bool is_position_clear(const reserved_spawn_position* at) const;
  // The position searches about the hero (spawn_position_search.h); both
  // fail without a hero.
  bool find_free_position(reserved_spawn_position** out, uint32_t type);
  bool find_position_in_list(const char* name, reserved_spawn_position** out, bool is_always_on, bool is_friendly,
                             bool uses_default_despawn_distance);
};

extern spawn_table_manager* g_spawn_table_manager;
