#pragma once
// What the sound interfaces ask when they name the floor an entity stands
// on: the terrain type table's name of a terrain index (the world's loaded
// terrain type set), and the terrain of an entity others stand on (the
// material of its collision geometry).

#include <cstdint>

class entity_base;

void install_sound_terrain_services();
void remove_sound_terrain_services();

// The terrain index an entity's collision geometry carries: its mesh's
// material, or its hull's; -1 for a capsule, unbound data or no geometry.
int32_t entity_collision_terrain(entity_base* e);
