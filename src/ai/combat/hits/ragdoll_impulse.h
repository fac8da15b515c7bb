#pragma once
// The pushes a hit gives an actor whose body runs as a ragdoll: one vector
// to one body, scaled by that body's mass, and the wounded state's push of
// the whole ragdoll along the hit.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
struct ragdoll;

// Adds V / the body's mass to the body's force accumulator (the ragdoll is
// woken). A body that is missing, or has no positive mass, takes nothing.
// The caller holds the physics lock.
void apply_ragdoll_body_impulse(ragdoll* r, uint32_t body, const vector3d& v);

// The push of a wounded actor's running ragdoll along the hit direction D,
// raised by twice the world's up: standing, body 0 with 20 x scale and no
// draw; otherwise the base force is 15 x scale on a body drawn with the run
// time's rand(): spread, case 1-12 evenly; else a first draw in [0, 2] picks
// cases 1-4 above 1 and 9-12 otherwise, and a second draw the case. Cases
// 1-2 push body 7 and 3-4 body 9 twice as hard, 5-8 body 0, 9-10 body 2 and
// 11-12 body 4 four times as hard. Nothing without an entity, a physical
// interface or running biped physics.
void apply_wounded_ragdoll_impulse(entity_base* e, const vector3d& d, bool spread, float scale);
