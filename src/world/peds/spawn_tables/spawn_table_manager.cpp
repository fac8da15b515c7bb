#include "world/peds/spawn_tables/spawn_table_manager.h"

#include <algorithm>

#include "world/peds/spawn_tables/collectible_orbs.h"

void spawn_table_manager::release_position(reserved_spawn_position* at) {
  auto owned = std::find(owned_positions.begin(), owned_positions.end(), at);
  if (owned != owned_positions.end()) {
    owned_positions.erase(owned);
    delete at->claim;
    at->claim = nullptr;
    at->release_members();
    delete at;
    return;
  }
  auto borrowed = std::find(borrowed_positions.begin(), borrowed_positions.end(), at);
  if (borrowed != borrowed_positions.end()) borrowed_positions.erase(borrowed);
}

void spawn_table_manager::frame_advance(float dt) {
  update_collectible_orbs(selection.orb_entities, collectibles_disabled != 0);
  frame_trace("spawn_table_manager::frame_advance", dt);
}
