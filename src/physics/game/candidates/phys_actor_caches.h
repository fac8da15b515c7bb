#pragma once
// The small caches that give moving characters and actors a body the solver
// can push against, and mesh entities a range of candidate keys: kinematic
// followers of capsule actors, user bodies of moving actors, key bases of
// mesh entities. They live across frames; the collision jobs make them
// (under the candidates' cache lock) and the frame step sweeps out those that no
// sub-step of the frame used.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
struct rigid_body;
struct user_rigid_body;

// ---- kinematic followers ----

inline constexpr int32_t kinematic_follower_capacity = 512;

// A rigid body dragged after an animated capsule actor.
struct kinematic_follower {
  rigid_body* body;
  entity_base* entity;
  vector3d last_position;
  vector3d offset;
  uint8_t active;  // drives its actor
  uint8_t used;    // used in this frame
  uint8_t pad[2];
};

// Null when all 512 are in use.
kinematic_follower* follower_acquire();
// Releases the follower's body and the record (the entity layer calls it for
// a destroyed actor).
void follower_release(kinematic_follower* f);
// The follower of a capsule actor, made (and, with sync, placed at the
// actor at once) when it has none; null for other entities, and when all
// followers are in use (the actor then collides through its next body
// choice, said once per run). Marks it used in this frame.
kinematic_follower* follower_get_or_create(entity_base* actor, bool sync);
// The actor's follower, or null.
kinematic_follower* follower_of(const entity_base* actor);
// From the collision jobs (the candidates' cache lock held): the capsule actor's
// follower, marked used; without one a request that the main thread makes it
// (follower_make_requested) and null for this sub-step. A follower takes a
// rigid body from the engine's pool, whose order must not depend on which
// job came first.
kinematic_follower* follower_find_or_request(entity_base* actor);
// Main thread, after a batch: the requested followers, in handle order
// (placed at their actors at once). Answers how many were asked for.
int32_t follower_make_requested();
// Before the physics frame step: each follower that drives its actor steers
// its body towards the actor.
void follower_frame_update(float dt);
// After the step: a used follower drags its actor and loses the mark, an
// unused one is released.
void follower_prune(float dt);
int32_t follower_count();
kinematic_follower* follower_at(int32_t i);
// Releases every follower's body and record (shut-down, tests).
void kinematic_follower_pool_release_all();

// The follower operations of the prop stage.
void kinematic_follower_create(kinematic_follower* f, entity_base* e);
void kinematic_follower_update(kinematic_follower* f, float dt);
void kinematic_follower_apply(kinematic_follower* f, float dt);
void kinematic_follower_write_position(kinematic_follower* f);

// ---- moving-actor bodies ----

inline constexpr int32_t moving_actor_body_capacity = 32;

// A user body following a moving actor; the world body for entities that
// are not actors, actors that do not move, or when the nodes or the user
// bodies have run out. Marks the node used in this frame.
rigid_body* moving_actor_body(entity_base* actor);
// Drops the actor's body (the entity layer calls it for a dying actor).
void moving_actor_body_remove(entity_base* actor);
// Frame step: unmarked nodes go, marked ones lose the mark.
void moving_actor_body_sweep();
int32_t moving_actor_body_count();

// ---- key bases ----

inline constexpr int32_t key_base_capacity = 512;
// Keys per entity: node i holds the base i * 20480.
inline constexpr uint32_t key_base_span = 20480;
inline constexpr uint32_t key_base_none = 0xFFFFFFFFu;

// The key base of a mesh entity, taken from the free nodes the first time;
// key_base_none when all 512 are in use (its patches are then not gathered).
uint32_t key_base_get(entity_base* e);
// Frame step: unmarked nodes go back to the free list, marked ones lose the
// mark.
void key_base_sweep();
int32_t key_base_count();

// Empties all three caches (start-up, shut-down, tests).
void phys_actor_caches_reset();
// A destroyed actor's follower and moving-actor body go at once, bodies
// with them, so that no cache keeps the address of an actor that is gone
// (the entity layer calls it through its actor physics services).
void phys_actor_caches_release(entity_base* actor);
