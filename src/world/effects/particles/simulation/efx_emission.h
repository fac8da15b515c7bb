#pragma once
// Emission: an instance's elements become particles, trail points and child
// instances. It runs inside a spawn, a restart or an update, with the
// instance's exclusive lock and the global lock held; the pools are taken
// lock-free. All randomness after the spawn is read from efx_random_table at
// fixed offsets from the emission's random index r:
//   r + 0..2 velocity ranges, r + 15 gravity, r + 16 restitution,
//   r + 17 (f16) life, r + 18 (f16) delay, random_offset + 19 (f16) burst
//   size, r + 20 path spacing, r + 21 (f16) nested visual, r + 24 its turn.
// The only draws from rand() are the path jitter of FX_ProcessEmitting.

#include <cstdint>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_state.h"

namespace fx_element_flags {
constexpr uint32_t nested_turn = 0x00000008;
constexpr uint32_t frame_mask = 0x000000C0;
constexpr uint32_t frame_transform = 0x00000040;
constexpr uint32_t frame_target = 0x00000080;
constexpr uint32_t frame_special = 0x000000C0;
constexpr uint32_t collides = 0x00000100;
constexpr uint32_t dies_on_collision = 0x00000200;
constexpr uint32_t attract_in_frame = 0x00002000;
constexpr uint32_t attract_in_world = 0x00004000;
constexpr uint32_t fixed_random_index = 0x00200000;
}  // namespace fx_element_flags

constexpr uint8_t fx_element_trail = 4;
constexpr uint8_t fx_element_no_particle = 11;
constexpr uint8_t fx_element_mark = 12;
// The time that never comes: emissions "to the end" run up to it.
constexpr double efx_infinite_time = 2147483647.0;
// Nested and sub-effect spawns deeper than this are refused, so data whose
// effects refer to each other in a circle cannot recurse without end.
constexpr int efx_max_spawn_depth = 16;

// The element fields emission and simulation read, by offset.
namespace fx_element_field {
constexpr uint32_t spawn_range_start = 0x0C;
constexpr uint32_t spawn_range = 0x10;
constexpr uint32_t near_fade_start = 0x14;
constexpr uint32_t near_fade_range = 0x18;
constexpr uint32_t far_fade_start = 0x1C;
constexpr uint32_t far_fade_range = 0x20;
constexpr uint32_t visibility_radius = 0x24;
constexpr uint32_t delay = 0x28;  // i32 ms
constexpr uint32_t delay_range = 0x2C;
constexpr uint32_t life_min = 0x30;
constexpr uint32_t life_range = 0x34;
constexpr uint32_t gravity = 0x98;
constexpr uint32_t gravity_range = 0x9C;
constexpr uint32_t restitution = 0xA0;
constexpr uint32_t restitution_range = 0xA4;
constexpr uint32_t path_spacing = 0xF4;
constexpr uint32_t path_spacing_range = 0xF8;
constexpr uint32_t path_spacing_add = 0xFC;
constexpr uint32_t path_jitter = 0x100;
constexpr uint32_t trail_definition = 0x104;  // pointer; word 2: point spacing in hundredths
constexpr uint32_t seed_offset = 0x10B;       // u8
constexpr uint32_t attractor = 0x13C;         // 3 x f32
constexpr uint32_t attractor_strength = 0x148;
}  // namespace fx_element_field

inline float efx_element_float(const FxElement& element, uint32_t offset) {
  float value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&element) + offset, 4);
  return value;
}
inline int32_t efx_element_int(const FxElement& element, uint32_t offset) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&element) + offset, 4);
  return value;
}

// The random index of emission s at time t (ms): (s x 296 + random_offset +
// t) mod 479, or (seed_offset + s) mod 479 with flag 0x200000. The sum is
// taken in u32 arithmetic, so it wraps at 2^32 instead of overflowing: a
// negative time counts as t + 2^32, and an emission index past 14 510 000
// (where s x 296 leaves 32 bits) starts a new run of indexes.
// Inline: the simulation asks for both for every particle in every frame.
inline uint32_t efx_random_index(const FxInstance* instance, const FxElement& element, uint32_t emission,
                                 int32_t time_ms) {
  if (element.flags & fx_element_flags::fixed_random_index) {
    const uint8_t seed = reinterpret_cast<const uint8_t*>(&element)[fx_element_field::seed_offset];
    return (seed + emission) % efx_random_table_values;
  }
  return (emission * 296u + instance->random_offset + static_cast<uint32_t>(time_ms)) % efx_random_table_values;
}
// (f16 of entry index x (n + 1)) >> 16: an integer 0..n.
inline int32_t efx_random_scaled(int32_t n, uint32_t index) {
  return static_cast<int32_t>((static_cast<int64_t>(efx_random_fraction(index % efx_random_table_size)) *
                               (static_cast<int64_t>(n) + 1)) >> 16);
}
// The element's life in ms for random index r.
inline int32_t efx_element_life(const FxElement& element, uint32_t r) {
  const int32_t life = efx_element_int(element, fx_element_field::life_min);
  const int32_t range = efx_element_int(element, fx_element_field::life_range);
  return range != 0 ? life + efx_random_scaled(range, r + 17) : life;
}
// True when the element has a collision, death or path effect.
bool efx_element_has_sub_effect(const FxElement& element);

// The visual of a nested effect or of a drawn particle: the single one, or
// the one picked by f16 of r + 21. Null when the element has none.
FxReference* efx_element_visual(FxElement& element, uint32_t r);

// Spawns a follow-up effect (nested, death, collision or path) as a child of
// the instance's root, dropping the spawner's reference at once.
void efx_spawn_child_effect(efx_state* state, FxInstance* instance, FxEffect* effect, double start_ms,
                            const matrix4x4& transform);

// The transform between a and b at fraction f: positions linearly, axes by
// normalised linear interpolation of their quaternions.
void efx_interpolate_transform(const matrix4x4& a, const matrix4x4& b, double f, matrix4x4& out);

// One emission of one element.
void efx_emit_particle(efx_state* state, FxInstance* instance, uint32_t element_index, const matrix4x4& transform,
                       double time_ms, uint32_t emission);
// Group B's bursts (at start and restart).
void efx_emit_burst(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                    const matrix4x4& transform, double time_ms);
// Group A's emissions in (t0, t1] and the distance-spaced points of its
// trails between path lengths d0 and d1.
void efx_emit_over_time(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                        const matrix4x4& previous, const matrix4x4& target, double start_ms, double t0, double t1,
                        float d0, float d1);
// Emission index 0 of each group-A element and the two first points of
// each of its trails.
void efx_emit_first(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                    const matrix4x4& transform, double time_ms);
// For a restart: every emission still due to finite group-A elements.
void efx_emit_remaining(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                        const matrix4x4& previous, const matrix4x4& target, double start_ms);
// How long one emission (or, with repeats, all of them) can stay active,
// including its follow-up effects; the walk stops at the cap.
double efx_element_extent(const FxElement& element, bool with_repeats, double cap);
void efx_add_trail_point(efx_state* state, FxInstance* instance, FxTrail* trail, const matrix4x4& transform,
                         double time_ms, float path_length);

// A particle's move over one step, as FX_ProcessEmitting reads it.
struct efx_particle_context {
  FxInstance* instance;
  FxElement* element;
  uint32_t random_index;
  matrix4x4 from;  // the particle's transform at t0
  matrix4x4 to;    // and at t1
  double t0;
  double t1;
};
// Emits the path effect along the move; answers the new path phase.
uint8_t FX_ProcessEmitting(efx_state* state, const efx_particle_context* context, uint8_t phase);
