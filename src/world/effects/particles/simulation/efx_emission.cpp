/*
 * Turns the elements of a running effect instance into particles, trail points, marks and child
 * effects. A range of elements is emitted once, as a burst, over an interval or for its remaining
 * repeats, and these paths meet in efx_emit_particle and efx_add_trail_point. Both take a record
 * from a pool in efx_state, give it a reference on the instance and link it to one of the
 * instance's lists. Emissions inside an interval get their own time and an interpolated transform.
 * As effects can spawn effects, spawning and extent measurement each keep a per-thread depth
 * count.
 */
#include "world/effects/particles/simulation/efx_emission.h"

#include <cmath>
#include <cstdlib>

#include "core/debug/debug.h"
#include "core/math/quaternion.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/simulation/efx_random_table.h"

namespace {

using namespace fx_element_field;

// Follow-up spawns made from inside another spawn's emission on this thread.
thread_local int spawn_depth = 0;

// The index wraps, so callers may add a fixed offset to a random index. Each offset is a separate
// draw: 18 for the delay, 20 for path spacing, 21 for the visual, 24 for the nested turn. Reusing
// one would tie two choices together.
float rnd(uint32_t index) { return efx_random_table[index % efx_random_table_size]; }

float squared_distance(const float* a, const float* b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Squared distance to the camera in 1/128 steps: 10 units away gives 100 * 128 = 12800. From 4096
// units on the key saturates, as converting a larger double to int32_t is undefined.
int32_t sort_key_of(const efx_state* state, const float* world) {
  double key = static_cast<double>(squared_distance(world, state->current_view.camera.m[3])) * 128.0;
  return key >= 2147483647.0 ? 0x7FFFFFFF : static_cast<int32_t>(key);
}

// The point in the frame's space: subtract its position and project on its
// three axes.
void to_frame(const matrix4x4& frame, const float* world, float* out) {
  // Projection undoes the frame only when its axes have unit length and stand at right angles.
  // With the frame at (5, 0, 0) and its first axis (0, 0, 1), the world point (5, 0, 2) gets 2 as
  // its first coordinate.
  float d[3] = {world[0] - frame.m[3][0], world[1] - frame.m[3][1], world[2] - frame.m[3][2]};
  for (int k = 0; k < 3; ++k) out[k] = d[0] * frame.m[k][0] + d[1] * frame.m[k][1] + d[2] * frame.m[k][2];
}

vector4 cross(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// A zero vector comes back unchanged, which avoids a division by zero.
vector4 unit(const vector4& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? vector4(v.x / length, v.y / length, v.z / length, 0.0f) : v;
}

vector4 row(const matrix4x4& m, int i) { return vector4(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f); }

void set_row(matrix4x4& m, int i, const vector4& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
  m.m[i][3] = 0.0f;
}

// The element's spawn point in T.
vector4 spawn_point(const FxElement& element, const matrix4x4& transform, uint32_t r) {
  vector4 p;
  efx_spawn_origin(transform, element, r, p);
  vector4 d(0.0f, 0.0f, 0.0f, 0.0f);
  efx_spawn_offset(transform, element, r, d);
  return vector4(p.x + d.x, p.y + d.y, p.z + d.z, 1.0f);
}

// Packs an axis component of -1 to 1 into a signed byte, truncating: 1 becomes 127 and 0.5 becomes
// 63. The clamps come first because converting an out-of-range float is undefined.
int8_t pack_axis(float v) {
  float scaled = v * 127.0f;
  if (scaled > 127.0f) return 127;
  if (scaled < -128.0f) return -128;
  return static_cast<int8_t>(scaled);
}

// An instance keeps its trails in one list, while callers work on one range of elements; this
// picks the trails that belong to the range.
bool is_group_a_trail_element(const FxEffect* definition, uint32_t element, uint32_t first, uint32_t count) {
  return element >= first && element < first + count && definition->elements[element].type == fx_element_trail;
}

// Pushes at the front, so a list runs from the newest particle to the oldest. The old head must
// get its back link before the head is replaced.
void link_particle(efx_state* state, uint16_t* head, FxParticle* particle) {
  const uint16_t link = efx_particle_link(state, particle);
  particle->previous = efx_no_link;
  particle->next = *head;
  if (FxParticle* old = efx_particle_at(state, *head)) old->previous = link;
  *head = link;
}

// Starts the element's visual as a child effect at the spawn point, with the axes of the
// emission's transform. An element without a resolved visual spawns nothing.
void spawn_nested(efx_state* state, FxInstance* instance, FxElement& element, const matrix4x4& transform, double birth,
                  uint32_t r) {
  FxReference* visual = efx_element_visual(element, r);
  if (visual == nullptr || visual->pointer == nullptr) return;
  matrix4x4 child = transform;
  vector4 p = spawn_point(element, transform, r);
  child.m[3][0] = p.x;
  child.m[3][1] = p.y;
  child.m[3][2] = p.z;
  child.m[3][3] = 1.0f;
  if (element.flags & fx_element_flags::nested_turn) {
    // Row 1 stays as it is and serves as the axis of the turn. Row 0 is turned about it, then the
    // two cross products rebuild rows 2 and 0 at right angles to it, so that the child's frame has
    // no skew.
    vector4 y = row(transform, 1);
    vector4 x;
    efx_rotate_vector_degrees(x, y, row(transform, 0), 360.0f * rnd(r + 24));
    vector4 z = unit(cross(x, y));
    x = unit(cross(y, z));
    set_row(child, 0, x);
    set_row(child, 2, z);
  }
  efx_spawn_child_effect(state, instance, static_cast<FxEffect*>(visual->pointer), birth, child);
}

// The largest extent of a definition's elements, with repeats.
double definition_extent(const FxEffect* definition, double cap) {
  // Stops as soon as one element reaches the cap, since no later one could change the result. A
  // missing definition has extent 0.
  double largest = 0.0;
  if (definition == nullptr || definition->elements == nullptr) return largest;
  for (uint32_t i = 0; i < definition->element_count() && largest < cap; ++i) {
    double x = efx_element_extent(definition->elements[i], true, cap);
    if (x > largest) largest = x;
  }
  return largest < cap ? largest : cap;
}

// Bounds the recursion between definition_extent and efx_element_extent, which would not end for
// effects that refer to each other in a circle.
thread_local int extent_depth = 0;

}  // namespace

// Looks at the hashes and not at the pointers, so a follow-up counts even while its reference is
// unresolved.
bool efx_element_has_sub_effect(const FxElement& element) {
  return element.collision_effect.hash != 0 || element.death_effect.hash != 0 || element.path_effect.hash != 0;
}

FxReference* efx_element_visual(FxElement& element, uint32_t r) {
  if (element.visual_count == 0) return nullptr;
  FxReference* list = element.visual_list();
  if (list == nullptr) return nullptr;
  if (element.visual_count == 1) return list;
  // Scales a 16-bit fraction to an index: with 3 visuals, 0x8000 gives 98304 >> 16 = 1. A fraction
  // below 65536 keeps the pick inside the list.
  uint32_t pick = (efx_random_fraction((r + 21) % efx_random_table_size) * element.visual_count) >> 16;
  return &list[pick];
}

// Spawns an effect under the same parent as the given instance, so children do not chain to each
// other. A null effect, or a spawn nested too deep on this thread, is dropped without notice.
void efx_spawn_child_effect(efx_state* state, FxInstance* instance, FxEffect* effect, double start_ms,
                            const matrix4x4& transform) {
  if (effect == nullptr || spawn_depth >= efx_max_spawn_depth) return;
  ++spawn_depth;
  FxInstance* child = efx_spawn_instance(state, effect, start_ms, transform, instance->parent);
  --spawn_depth;
  // The pointer is not kept here, so the reference that came with it is given back.
  if (child != nullptr) efx_instance_unref(child);
}

// Blends two placements: rotation through normalized quaternions, position in a straight line.
// With f = 0.25, x going from 0 to 8 gives 2. The result must not be the same object as a, because
// a's position is read after out has been written.
void efx_interpolate_transform(const matrix4x4& a, const matrix4x4& b, double f, matrix4x4& out) {
  // Compares the three axis rows only. When they match, the rotation is copied exactly, without
  // the cost and rounding of the trip through quaternions.
  if (std::memcmp(a.m, b.m, sizeof(float) * 12) == 0) {
    out = b;
  } else {
    quaternion qa = quaternion_from_matrix(a);
    quaternion qb = quaternion_from_matrix(b);
    const float dot = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // q and -q are the same rotation; flipping the sign when the dot product is negative makes the
    // blend take the shorter way round.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    const float fa = static_cast<float>(1.0 - f), fb = static_cast<float>(f) * sign;
    quaternion q{qa.x * fa + qb.x * fb, qa.y * fa + qb.y * fb, qa.z * fa + qb.z * fb, qa.w * fa + qb.w * fb};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f) {
      q.x /= length;
      q.y /= length;
      q.z /= length;
      q.w /= length;
    }
    quaternion_to_matrix(out, q);
    for (int i = 0; i < 3; ++i) out.m[i][3] = 0.0f;
  }
  for (int k = 0; k < 3; ++k) out.m[3][k] = static_cast<float>(a.m[3][k] + (b.m[3][k] - a.m[3][k]) * f);
  out.m[3][3] = 1.0f;
}

// Makes one emission of one element, whatever its kind. The emission number tells apart emissions
// of the same time, as it goes into the random index together with the birth time. Several exits
// come before a record is taken, so a call need not produce a particle.
void efx_emit_particle(efx_state* state, FxInstance* instance, uint32_t element_index, const matrix4x4& transform,
                       double time_ms, uint32_t emission) {
  FxElement& element = instance->definition->elements[element_index];
  const float* here = transform.m[3];
  const float* camera = state->current_view.camera.m[3];

  // 1. The distance and visibility tests.
  const float near = efx_element_float(element, near_fade_start) + efx_element_float(element, near_fade_range);
  const float far = efx_element_float(element, far_fade_start) + efx_element_float(element, far_fade_range);
  if (near != 0.0f || far != 0.0f) {
    const float d = std::sqrt(squared_distance(here, camera));
    if (near != 0.0f && !(d <= near)) return;
    if (far != 0.0f && !(d >= far)) return;
  }
  if ((element.flags & fx_element_flags::visibility_test) &&
      efx_view_sphere_at_culled(state->current_view, 6, vector4(here[0], here[1], here[2], 1.0f),
                                efx_element_float(element, visibility_radius), false))
    return;

  // 2-3. Birth and the particle's random index.
  const int32_t delay_ms = efx_element_int(element, delay);
  int32_t birth = static_cast<int32_t>(time_ms) + delay_ms;
  if (int32_t range = efx_element_int(element, delay_range)) {
    // The random delay changes the birth time, and the birth time feeds the random index. The
    // delay is therefore drawn with an index from the undelayed birth, and the particle's own
    // index is taken again afterwards from the final one.
    birth += efx_random_scaled(range, efx_random_index(instance, element, emission, birth) + 18);
  }
  const uint32_t r = efx_random_index(instance, element, emission, birth);

  // 4-7. Re-resolution and the kinds that make no particle.
  if (element.flags & fx_element_flags::unresolved) efx_resolve_element(&element);
  if (element.type == fx_element_nested_effect) {
    spawn_nested(state, instance, element, transform, birth, r);
    return;
  }
  uint32_t mark = efx_no_mark;
  if (element.type == fx_element_mark) {
    // The mark is taken before the particle exists, so it starts without an owner; the last step
    // of this method sets it.
    mark = efx_mark_create(element, transform, r, nullptr);
    if (mark == efx_no_mark) return;
    if (efx_element_int(element, life_min) == 0) return;  // a static mark lives alone
  }
  if (element.type == fx_element_no_particle) return;

  // 8. A particle already dead by now is not made, unless it has follow-ups.
  const int32_t life = efx_element_life(element, r);
  // Born at 1000 with a life of 500, a particle is already dead at 1500 and is skipped. With a
  // follow-up it is still made, so that its end can be simulated. The sum is done in 64 bits as
  // birth plus life may overflow 32.
  if (!efx_element_has_sub_effect(element) && static_cast<int64_t>(birth) + life <= state->time_ms) {
    // No particle will own this mark, so it has to be returned here.
    if (mark != efx_no_mark) efx_mark_release(mark);
    return;
  }

  // 9. The record (without one, a mark taken for it stays with the table).
  auto* particle =
      static_cast<FxParticle*>(efx_pool_pop(reinterpret_cast<void**>(&state->free_particles), &state->particles_in_use));
  if (particle == nullptr) return;
  // Each particle holds one reference on its instance, to be dropped when the particle is freed.
  __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);
  particle->element = static_cast<uint8_t>(element_index);
  // Only the low 8 bits are kept: emission 300 is stored as 44.
  particle->emission = static_cast<uint8_t>(emission);
  particle->rest_age = 0xFF;
  particle->path_phase = 0;
  particle->birth_ms = birth;
  particle->simulated_ms = birth;
  particle->extra_velocity[0] = particle->extra_velocity[1] = particle->extra_velocity[2] = 0.0f;
  particle->per_type = mark != efx_no_mark ? mark : 0;

  // 10-11. Position (in the frame's space where the frame moves) and key.
  const uint32_t frame = element.flags & fx_element_flags::frame_mask;
  float world[3];
  // Here the particle sits at the origin of its own frame. The frame is worked out only to get a
  // world position for the sort key.
  if (frame == fx_element_flags::frame_special) {
    particle->position[0] = particle->position[1] = particle->position[2] = 0.0f;
    matrix4x4 special;
    efx_particle_frame(element, transform, nullptr, r, special);
    for (int k = 0; k < 3; ++k) world[k] = special.m[3][k];
  } else {
    // An element tied to the instance's transform spawns from that one and not from the transform
    // interpolated for this emission. The stored position has to be relative to the same matrix
    // that the spawn point came from.
    const matrix4x4& at = frame == fx_element_flags::frame_transform ? instance->transform : transform;
    vector4 p = spawn_point(element, at, r);
    world[0] = p.x;
    world[1] = p.y;
    world[2] = p.z;
    if (frame == 0) {
      for (int k = 0; k < 3; ++k) particle->position[k] = world[k];
    } else {
      to_frame(at, world, particle->position);
    }
  }
  particle->sort_key = sort_key_of(state, world);

  // 12. Sprites (types 0 to 6) and the others (7 to 12).
  link_particle(state, element.type <= 6 ? &instance->sprite_list : &instance->other_list, particle);
  if (mark != efx_no_mark) efx_mark_set_owner(mark, particle);
}

// In a burst, rate is the fixed number of particles and count the size of a random extra: rate 6
// and count 4 give 6 plus a draw scaled by 4. The draw depends only on the instance's random
// offset, so elements of one instance share it. In emit_due the same fields mean a period and a
// limit.
void efx_emit_burst(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                    const matrix4x4& transform, double time_ms) {
  const FxEffect* definition = instance->definition;
  for (uint32_t i = first; i < first + count; ++i) {
    const FxElement& element = definition->elements[i];
    if (element.type == fx_element_trail) continue;
    int32_t size = element.rate;
    if (element.count != 0) size += efx_random_scaled(element.count, instance->random_offset + 19u);
    for (int32_t s = 0; s < size; ++s) efx_emit_particle(state, instance, i, transform, time_ms, static_cast<uint32_t>(s));
  }
}

// Makes emission 0 of each element in the range; emit_due carries on from index 1.
void efx_emit_first(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                    const matrix4x4& transform, double time_ms) {
  const FxEffect* definition = instance->definition;
  for (uint32_t i = first; i < first + count; ++i) {
    if (definition->elements[i].type != fx_element_trail) efx_emit_particle(state, instance, i, transform, time_ms, 0);
  }
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr;
       trail = efx_trail_at(state, trail->next)) {
    if (!is_group_a_trail_element(definition, trail->element, first, count)) continue;
    // Both start points lie at path length 0, and efx_emit_over_time counts its spacing from
    // there.
    efx_add_trail_point(state, instance, trail, transform, time_ms, 0.0f);
    efx_add_trail_point(state, instance, trail, transform, time_ms, 0.0f);
  }
}

namespace {

// Step 3 of the emission over time: indexes k.. below the limit, due by t1.
void emit_due(efx_state* state, FxInstance* instance, uint32_t i, const matrix4x4& previous, const matrix4x4& target,
              double start_ms, double t0, double t1) {
  const FxElement& element = instance->definition->elements[i];
  const double period = element.rate;
  // A period of 0 or less would put every emission at one time without end;
  // such an element only emits at its start (and its bursts stay).
  if (!(period > 0.0)) return;
  // Finds the first emission after t0. With start 1000, period 40 and t0 1100 this is floor(3.5) =
  // 3, due at 1120. One due exactly at t0 is left out and one due at t1 is included, so
  // consecutive intervals neither repeat nor lose an emission.
  double k = std::floor((t0 - start_ms) / period + 1.0);
  // Index 0 is the first emission's, made at the start.
  if (k < 1.0) k = 1.0;
  // The limit counts emission 0 too: a count of 4 allows indexes 0 to 3.
  const double limit = element.count;
  const double span = t1 - t0;
  for (double tk = k * period + start_ms; tk <= t1 && k < limit; k += 1.0, tk += period) {
    matrix4x4 at;
    efx_interpolate_transform(previous, target, span > 0.0 ? (tk - t0) / span : 1.0, at);
    efx_emit_particle(state, instance, i, at, tk, static_cast<uint32_t>(k));
  }
}

}  // namespace

// Emits what falls due after t0 and up to t1 while the emitter moves from previous to target.
// Particles are spaced by time, trail points by distance, where d0 and d1 are the path lengths at
// t0 and t1.
void efx_emit_over_time(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                        const matrix4x4& previous, const matrix4x4& target, double start_ms, double t0, double t1,
                        float d0, float d1) {
  const FxEffect* definition = instance->definition;
  for (uint32_t i = first; i < first + count; ++i) {
    const FxElement& element = definition->elements[i];
    if (element.type == fx_element_trail) continue;
    double from = t0;
    // After a long gap only what can still be alive is emitted.
    if (t1 != efx_infinite_time && t1 - from > 128.0) {
      // With a gap of 5000 ms and an extent of 700, emission starts at t1 - 701; anything earlier,
      // follow-ups included, would be over by t1. Indexes are still counted from start_ms, so the
      // skip does not shift them.
      const double x = efx_element_extent(element, false, t1 - from);
      if (x + 1.0 < t1 - from) from += (t1 - from) - (x + 1.0);
    }
    emit_due(state, instance, i, previous, target, start_ms, from, t1);
  }
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr;
       trail = efx_trail_at(state, trail->next)) {
    if (!is_group_a_trail_element(definition, trail->element, first, count)) continue;
    const FxElement& element = definition->elements[trail->element];
    // The third integer of the trail definition is the spacing in hundredths of a unit: 25 means a
    // point every 0.25.
    const auto* trail_def = *reinterpret_cast<const int32_t* const*>(
        reinterpret_cast<const uint8_t*>(&element) + fx_element_field::trail_definition);
    if (trail_def == nullptr) continue;
    // A spacing of 0 or less would lay points without end; such a trail
    // keeps only its two start points (and the one the update moves).
    const double g = trail_def[2] * 0.01;
    if (!(g > 0.0)) continue;
    // Points lie at whole multiples of g. With g 0.25, a path_length of 0.5, d0 0.6 and d1 1.1, m
    // starts at 2 and last is 4, so points go down at 0.75 and 1.0, at fractions 0.3 and 0.8 of
    // the interval.
    const double last = std::floor(d1 / g);
    double m = std::trunc(trail->path_length / g);
    if (last - m <= 0.0) continue;
    const double span = d1 / g - d0 / g;
    for (m += 1.0; m <= last; m += 1.0) {
      const double f = span > 0.0 ? (m - d0 / g) / span : 1.0;
      matrix4x4 at;
      efx_interpolate_transform(previous, target, f, at);
      efx_add_trail_point(state, instance, trail, at, t0 + (t1 - t0) * f, static_cast<float>(m * g));
    }
  }
}

// Emits at once the repeats still due after the instance's last time. With no end time only the
// count stops emit_due, so elements that repeat without limit must be skipped.
void efx_emit_remaining(efx_state* state, FxInstance* instance, uint32_t first, uint32_t count,
                        const matrix4x4& previous, const matrix4x4& target, double start_ms) {
  const FxEffect* definition = instance->definition;
  for (uint32_t i = first; i < first + count; ++i) {
    const FxElement& element = definition->elements[i];
    if (element.type == fx_element_trail || element.count == 0x7FFFFFFF) continue;
    emit_due(state, instance, i, previous, target, start_ms, instance->last_time, efx_infinite_time);
  }
}

// Gives an upper bound, in ms, on how long an emission and what it spawns can last, never more
// than cap. Delay and life count with their full ranges. A life of 1500 + 500 gives 2000, and with
// repeats, a count of 4 at rate 40 adds 3 * 40 for 2120. A trail has no end of its own and returns
// the cap.
double efx_element_extent(const FxElement& element, bool with_repeats, double cap) {
  if (element.type == fx_element_trail) return cap < efx_infinite_time ? cap : efx_infinite_time;
  double own = static_cast<double>(efx_element_int(element, delay)) + efx_element_int(element, delay_range) +
               efx_element_int(element, life_min) + efx_element_int(element, life_range);
  if (with_repeats && element.count > 0) {
    own = element.count == 0x7FFFFFFF ? efx_infinite_time
                                      : own + static_cast<double>(element.count - 1) * element.rate;
  }
  double x = own;
  if (x >= cap) return cap;
  if (extent_depth >= efx_max_spawn_depth) return x;
  // The depth must be lowered again on the way out, so a return added between here and the
  // decrement would leave it raised for this thread.
  ++extent_depth;
  if (element.type == fx_element_nested_effect && element.visual_count != 0) {
    FxReference* list = const_cast<FxElement&>(element).visual_list();
    for (uint32_t v = 0; list != nullptr && v < element.visual_count && x < cap; ++v) {
      double child = definition_extent(static_cast<const FxEffect*>(list[v].pointer), cap);
      if (child > x) x = child;
    }
  }
  const FxReference* follow_ups[3] = {&element.death_effect, &element.collision_effect, &element.path_effect};
  for (const FxReference* ref : follow_ups) {
    if (x >= cap) break;
    if (ref->pointer == nullptr) continue;
    // A follow-up may start as late as the particle's end, so its extent is added to the
    // particle's own: 2000 and 150 give 2150.
    double total = own + definition_extent(static_cast<const FxEffect*>(ref->pointer), cap);
    if (total > x) x = total;
  }
  --extent_depth;
  return x < cap ? x : cap;
}

// Appends one point to the trail's tail, so the list runs from oldest to newest, and records the
// path length it was laid at. The point may be dropped for distance, for age or for want of a free
// record.
void efx_add_trail_point(efx_state* state, FxInstance* instance, FxTrail* trail, const matrix4x4& transform,
                         double time_ms, float path_length) {
  FxElement& element = instance->definition->elements[trail->element];
  const uint8_t c = trail->point_counter;
  const float range = efx_element_float(element, spawn_range_start) + efx_element_float(element, spawn_range);
  // The number of trailing zero bits in the counter sets how far away a point is still kept. With
  // a range of 100, odd counters reach 100, counter 2 reaches 200 and counter 4 reaches 300. Zero
  // is excluded because __builtin_ctz(0) is undefined.
  if (range != 0.0f && c != 0) {
    // Far away only every second, fourth, eighth ... point is kept.
    const float keep = (1.0f + static_cast<float>(__builtin_ctz(c))) * range;
    if (keep * keep < squared_distance(transform.m[3], state->current_view.camera.m[3])) {
      // The counter must move on for a dropped point too; if it stayed odd, a distant trail would
      // drop each later point as well.
      ++trail->point_counter;
      return;
    }
  }
  const int32_t delayed = static_cast<int32_t>(time_ms) + efx_element_int(element, delay);
  const uint32_t r = efx_random_index(instance, element, c, delayed);
  int32_t birth = delayed;
  if (int32_t dr = efx_element_int(element, delay_range)) birth += efx_random_scaled(dr, r + 18);
  if (!efx_element_has_sub_effect(element) &&
      static_cast<int64_t>(state->time_ms) >= static_cast<int64_t>(birth) + efx_element_life(element, r))
    return;
  auto* point = static_cast<FxTrailPoint*>(
      efx_pool_pop(reinterpret_cast<void**>(&state->free_trail_points), &state->trail_points_in_use));
  if (point == nullptr) return;
  // A trail point keeps its instance referenced just as a particle does.
  __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);
  vector4 p = spawn_point(element, transform, r);
  point->position[0] = p.x;
  point->position[1] = p.y;
  point->position[2] = p.z;
  point->path_length = path_length;
  point->birth_ms = birth;
  point->next = efx_no_link;
  point->sim_state = 0;
  for (int k = 0; k < 3; ++k) {
    point->axes[k] = pack_axis(transform.m[0][k]);
    point->axes[3 + k] = pack_axis(transform.m[1][k]);
  }
  point->counter = c;
  point->pad = 0;
  const uint16_t link = efx_trail_point_link(state, point);
  if (FxTrailPoint* last = efx_trail_point_at(state, trail->last_point)) {
    last->next = link;
  } else {
    trail->first_point = link;
  }
  trail->last_point = link;
  trail->path_length = path_length;
  ++trail->point_counter;
}

// Spawns the path effect at intervals along the way from context->from to context->to. The phase
// is the part of a step, in 1/256, already covered since the last spawn; the returned value has to
// be passed to the next call to keep the spacing even across updates.
uint8_t FX_ProcessEmitting(efx_state* state, const efx_particle_context* context, uint8_t phase) {
  const FxElement& element = *context->element;
  const float* a = context->from.m[3];
  const float* b = context->to.m[3];
  const double dist = std::sqrt(static_cast<double>(squared_distance(a, b)));
  // Written so that a NaN distance fails as well. A move too small to measure leaves the phase
  // alone.
  if (!(dist > 1e-6 && dist < 1e30)) return phase;
  const double base = static_cast<double>(efx_element_float(element, path_spacing)) +
                      efx_element_float(element, path_spacing_add) +
                      rnd(context->random_index + 20) * efx_element_float(element, path_spacing_range);
  const double jitter = efx_element_float(element, path_jitter);
  const double step = base + jitter;
  // A step near zero would keep the loop below from advancing.
  if (!(base > 1e-6 && step > 1e-6)) return phase;
  auto* effect = static_cast<FxEffect*>(element.path_effect.pointer);
  // Puts the previous spawn behind the start of this move. With a step of 10, no jitter and phase
  // 128 it lies at -5, so the next spawn comes 5 units in.
  double last = -step * phase / 256.0;
  double next = last + base + jitter * (std::rand() / 32768.0);
  int spawned = 0;
  while (next <= dist) {
    const double f = next / dist;
    const double time = context->t0 + std::floor((context->t1 - context->t0) * f);
    matrix4x4 at;
    efx_interpolate_transform(context->from, context->to, f, at);
    efx_spawn_child_effect(state, context->instance, effect, time, at);
    // Caps the work of one update; the phase restarts from 0 and the rest of the path gets no
    // spawns.
    if (++spawned >= 1000) {
      debug_printf("FX_ProcessEmitting took too long to exit. baseDistPerEmit=%g distInUpdate=%g", base, dist);
      return 0;
    }
    last = next;
    next = last + base + jitter * (std::rand() / 32768.0);
  }
  // Turns the distance left over into a rounded phase: a move of 12 with the last spawn at 5 and a
  // step of 10 gives 179. The clamp matters at the top, where 256 would wrap to 0 in a byte.
  const double q = std::floor(256.0 * (dist - last) / step + 0.5);
  return static_cast<uint8_t>(q < 0.0 ? 0.0 : (q > 255.0 ? 255.0 : q));
}
