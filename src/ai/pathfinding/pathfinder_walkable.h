#pragma once
// Which entities the pathfinding world lets its walkers stand on: entities
// of the types it lists, with the walkable-surface flag, never vehicles.
// The collision filters ask this through the hook the start-up installs.

#include <cstdint>

class entity_base;

// True for no entity; false for a vehicle or an entity without the
// walkable-surface flag (bit 7); else whether its type is listed.
bool pathfinder_accepts_walkable_entity(const entity_base* entity);

// Replaces the list of walkable entity type hashes.
// TODO(ai): the pathfinding world fills it from its data when it loads.
void pathfinder_set_walkable_types(const uint32_t* type_hashes, uint32_t count);

void install_pathfinder_collision_services();
void remove_pathfinder_collision_services();
