#pragma once
// Turning an entity to face a direction with a given up, where it stands.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

// The entity's orientation from a desired forward and up direction, its
// position kept. A forward of zero length, or one along the up, keeps the
// entity's own forward (levelled against the up); when that too lies along
// the up, its right axis gives the forward. An up of zero length keeps the
// entity's own up. The flag is not read.
void entity_orient_to(entity_base* e, const vector3d& forward, const vector3d& up, uint32_t flag);
