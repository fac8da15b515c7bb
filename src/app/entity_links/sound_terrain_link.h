#pragma once
// What the sound interfaces ask when they name the floor an entity stands
// on: the terrain type table's name of a terrain index (the world's loaded
// terrain type set), and the terrain of an entity others stand on (the
// material of its collision geometry). The AI world link installs both with
// the rest of the sound interface's answers.

#include <cstdint>

class entity_base;

// The terrain index an entity's collision geometry carries: its mesh's
// material, or its hull's; -1 for a capsule, unbound data or no geometry.
int32_t entity_collision_terrain(entity_base* e);
