#pragma once
// The entity types the pathfinding world lets its walkers stand on. The
// start-up lends the collision filters a test built on it
// (app/city_links/pathfinder_collision_link.h).

#include <cstdint>

// Replaces the list of walkable entity type hashes.
// TODO(ai): which of the pathfinding world's data fills it as it loads is
// not known; it stays empty unless set.
void pathfinder_set_walkable_types(const uint32_t* type_hashes, uint32_t count);
bool pathfinder_is_walkable_type(uint32_t type_hash);
