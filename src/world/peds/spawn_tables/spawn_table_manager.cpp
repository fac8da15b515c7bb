/*
 * Gives back reserved positions, checks their spacing and advances the manager's frame. The owned
 * and borrowed lists together form the set of held positions, so a released one no longer blocks
 * its neighbours.
 */
#include "world/peds/spawn_tables/spawn_table_manager.h"

#include <algorithm>

#include "world/peds/spawn_tables/collectible_orbs.h"

void spawn_table_manager::release_position(reserved_spawn_position* at) {
  auto owned = std::find(owned_positions.begin(), owned_positions.end(), at);
  if (owned != owned_positions.end()) {
    // Unlisted before it is freed, so the list does not keep a dangling pointer.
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

bool spawn_table_manager::is_position_clear(const reserved_spawn_position* at) const {
  constexpr float clear_distance_sq = 8100.0f;  // 90²
  for (const auto* list : {&owned_positions, &borrowed_positions})
    for (const reserved_spawn_position* p : *list) {
      if (p == at) continue;
      const float dx = p->position.x - at->position.x, dz = p->position.z - at->position.z;
      // Strictly less, so exactly 90 apart is clear: offsets 54 and 72 give 2916 + 5184 = 8100.
      if (dx * dx + dz * dz < clear_distance_sq) return false;
    }
  return true;
}

void spawn_table_manager::frame_advance(float dt) {
  update_collectible_orbs(selection.orb_entities, collectibles_disabled != 0);
  frame_trace("spawn_table_manager::frame_advance", dt);
}
