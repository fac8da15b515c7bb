#pragma once
// Operations of the prop, stage and candidate code that the physics frame
// calls. Each is defined beside the code it belongs to; until then a
// provisional definition in phys_game_pending.cpp keeps the frame whole.

#include <cstdint>

#include "core/math/vector4.h"
#include "physics/game/phys_records.h"

class entity_base;
struct rigid_body;

// Prop bodies: adds a body for the entity when it has none and may have
// one, then (unless the record's mode has 0x10) for the members of the
// given conglomerate, depth first in child order.
void phys_entity_add_bodies(entity_base* entity, entity_base* conglomerate, phys_entity_record* record,
                            const vector4* velocity, float spin, const vector4* reference);
// Releases a body record that its caller has already taken out of its
// chain (or whose whole chain is being destroyed).
void phys_body_release(phys_body_record* body);

// The speed limit of a rigid body in use (linear velocity and the force
// accumulator, 250).
void rigid_body_speed_limit(rigid_body* body);

// The sub-step stage: the world's sub-step callback.
void physics_substep_collide();

// Kinematic followers, moving-actor bodies and key bases.
void follower_frame_update(float dt);
void follower_prune(float dt);
void key_base_sweep();
void moving_actor_body_sweep();

// The pair cache: records not used in this frame are removed, the marks of
// the others cleared.
void gjk_pair_cache_age();
