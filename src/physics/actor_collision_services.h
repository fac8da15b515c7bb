#pragma once
// What actors ask of their collision geometry (kind, flags, bounding
// sphere, capsule shape, the segment test), answered by the collision
// area. Installed at start-up, taken back at shut-down.

#include "entity/actor/actor_services.h"

// The answers themselves (members this area does not answer left null), for
// a scope that installs some of them.
actor_physics_services actor_collision_services();
// The body's questions alone (kind, flag word, owner, bounding sphere,
// capsule, segment test), every lifetime member left null: for a scope that
// places bodies without running a physics world. Without them an actor's
// bounding sphere has no radius, and the line checks' entity pre-test lets
// through only the segments that cross its exact centre.
actor_physics_services actor_body_query_services();
// The line check of an actor: the segment against its collision geometry
// under the transform, or, without geometry, against a sphere of the radius
// at the transform's position (the normal then points from the hit back to
// p0). False when nothing is hit.
bool actor_segment_test(const vector3d& p0, const vector3d& p1, actor* a, const matrix4x4& transform, vector3d* hit,
                        vector3d* normal, float radius);
// With the actors' answers, the collision events' data for the entity
// layer's impact reactions.
void install_actor_collision_services();
void remove_actor_collision_services();
