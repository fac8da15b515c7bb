#pragma once
// The particle simulation: each update moves an instance's particles and
// trail points from its last_time to the new time. Positions follow the
// velocity curve in closed form (a long step costs what a short one does);
// only gravity, attraction and bounces are kept as an extra velocity.
// Colliding particles step at most 50 ms at a time against the collision
// test, bounce or come to rest; a particle whose life is over dies, and its
// death effect starts as a child of the instance's root. It runs inside
// efx_update_instance with the instance's exclusive lock and the global
// lock held.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "world/effects/particles/efx_state.h"

// The collision test's segment: the box centre's start and move and the
// box's half width; a hit writes back the (pushed out) start, the plane and
// the fraction of the move.
struct efx_segment {
  float start[3];
  float move[3];
  float radius;
  float normal[3];
  float distance;
  float fraction;
};

// Gravity's acceleration per unit of an element's gravity scale.
constexpr double efx_gravity = 9.8;
// The longest collision sub-step (ms).
constexpr double efx_collision_step_ms = 50.0;

enum efx_particle_list_index { efx_list_sprites = 0, efx_list_others = 1 };

// Updates one list from its head down to the stop link (exclusive; 0xFFFF
// for the whole list), removing the particles that die.
EFX_SSE_ARGS void efx_update_particle_list(efx_state* state, FxInstance* instance, double t0, double t1,
                                           uint16_t stop, int list);
// Moves one particle; false when it died (its death effect is spawned).
bool efx_update_particle(efx_state* state, FxInstance* instance, FxParticle* particle, double t0, double t1);
void efx_remove_particle(efx_state* state, uint16_t link, FxInstance* instance, int list);
// The point must be the trail's first.
void efx_remove_trail_point(efx_state* state, uint16_t link, FxInstance* instance, FxTrail* trail);
// Ages the trail's points from the start link (0xFFFF: the first) up to the
// stop link (exclusive); on a whole walk the dead front is trimmed and,
// while the instance emits, the last point follows the target transform.
void efx_update_trail(efx_state* state, FxInstance* instance, FxTrail* trail, double t0, double t1,
                      float path_length, uint16_t start, uint16_t stop, const matrix4x4& target);
