#pragma once
// Turning an entity to face a direction with a given up, where it stands.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

// The entity's orientation from a wanted forward and up, its position kept.
// Nothing changes while a synced animation drives it, while its orientation
// lock (the animation-driven mark) is set and force is clear, or while its
// biped physics runs. A forward or up shorter than 1e-2 keeps the entity's
// own (so both zero set the transform again unchanged). A given forward
// within about 25 degrees of the up falls back to the entity's own forward;
// when that too lies along the up, the forward becomes its down (along) or
// its up (against).
void entity_orient_to(entity_base* e, const vector3d& forward, const vector3d& up, bool force);
