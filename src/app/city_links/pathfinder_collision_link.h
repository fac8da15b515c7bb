#pragma once
// Lends the collision filters the pathfinding world's walkable test.

class entity_base;

// True for no entity; false for a vehicle or an entity without the
// walkable-surface flag (bit 7); else whether the pathfinding world lists
// the entity's type as walkable.
bool pathfinder_accepts_walkable_entity(const entity_base* entity);

void install_pathfinder_collision_services();
void remove_pathfinder_collision_services();
