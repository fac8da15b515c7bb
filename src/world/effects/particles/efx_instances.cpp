/*
 * Spawns, updates, restarts, stops and ends the effect instances, which live in a fixed array and
 * are walked through a ring of slot numbers. The refs word decides how long an instance lives: its
 * low part counts the user, each particle, each child and the self reference held while the effect
 * still emits. When that count reaches 0, efx_instance_free detaches the instance from its parent
 * and directory entry. An update first emits for the time passed and then simulates it. Spawn,
 * restart and the full update run under the global lock, and changes to a published instance
 * mostly take its own lock as well.
 */
#include "world/effects/particles/efx_instances.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/locks/shared_spin_lock.h"
#include "core/locks/spin_recursive_lock.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/simulation/efx_simulation.h"

namespace {

// Leaves the lock on every return path. The lock has to be recursive, since efx_spawn_from_entry
// holds it while it calls efx_spawn_instance.
struct global_lock_scope {
  global_lock_scope() { global_spin_lock_enter(); }
  ~global_lock_scope() { global_spin_lock_leave(); }
};

inline void full_barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// The instance's address is used as its lock's address, so the lock has to stay at the very start
// of FxInstance.
shared_spin_lock* lock_of(FxInstance* instance) { return reinterpret_cast<shared_spin_lock*>(instance); }

constexpr uint32_t box_tag = 0x00584F42u;  // "BOX\0"

// Reads a float by byte offset; memcpy keeps this defined whatever member is declared there. The
// offset must leave four bytes inside the element.
float element_float(const FxElement& element, uint32_t offset) {
  float value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&element) + offset, 4);
  return value;
}

// Valid only for pointers into state->instances, as it is a difference within that array.
uint16_t slot_of(efx_state* state, const FxInstance* instance) {
  return static_cast<uint16_t>(instance - state->instances);
}

vector4 position_of(const matrix4x4& m) { return vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f); }

float distance_between(const vector4& a, const vector4& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Empties a list and gives up one instance reference for each particle. The caller must hold a
// reference of its own, or the last particle would end the instance in the middle of the clearing.
void clear_particle_list(efx_state* state, FxInstance* instance, uint16_t* head) {
  uint16_t link = *head;
  *head = efx_no_link;
  const FxEffect* definition = instance->definition;
  while (FxParticle* particle = efx_particle_at(state, link)) {
    // Read before the particle goes back to the pool, after which its link no longer belongs to
    // this list.
    link = particle->next;
    // A cleared mark particle gives its mark back as a dying one does.
    if (definition != nullptr && definition->elements[particle->element].type == fx_element_mark)
      efx_mark_release_owned(particle->per_type & 0xFFFFu, particle);
    efx_pool_push(reinterpret_cast<void**>(&state->free_particles), particle);
    // The push is given no counter, unlike the pop, so the number in use is lowered here.
    __atomic_sub_fetch(&state->particles_in_use, 1, __ATOMIC_SEQ_CST);
    efx_instance_unref(instance);
  }
}

// Group A's first emissions and trail points, then group B's bursts.
void start_emission(efx_state* state, FxInstance* instance, const matrix4x4& transform, double time_ms) {
  // Group A is the first group_a elements and group B follows it: with 2 and 3, the first call
  // gets elements from 0, the second gets three from 2.
  const FxEffect* definition = instance->definition;
  efx_emit_first(state, instance, 0, definition->group_a, transform, time_ms);
  efx_emit_burst(state, instance, definition->group_a, definition->group_b, transform, time_ms);
}

// Only the points go; the trails stay linked to the instance, so a restart can lay new points on
// them. The inner loop ends because each removal moves first_point on.
void clear_trail_points(efx_state* state, FxInstance* instance) {
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr;
       trail = efx_trail_at(state, trail->next)) {
    while (trail->first_point != efx_no_link) efx_remove_trail_point(state, trail->first_point, instance, trail);
    trail->path_length = 0.0f;
  }
}

// The particles and trail points of an instance from t0 to t1; the lists up
// to their stop links and the trails from their start links (0xFFFF: all).
void simulate(efx_state* state, FxInstance* instance, double t0, double t1, float path_length,
              const uint16_t* list_stops, const uint16_t* trail_starts) {
  // An empty list has nothing to walk (most instances fill one of the two).
  if (instance->sprite_list != efx_no_link)
    efx_update_particle_list(state, instance, t0, t1, list_stops ? list_stops[0] : efx_no_link, efx_list_sprites);
  if (instance->other_list != efx_no_link)
    efx_update_particle_list(state, instance, t0, t1, list_stops ? list_stops[1] : efx_no_link, efx_list_others);
  // The index follows the trail list, the same order in which efx_instance_restart filled
  // trail_starts, so the list must not change between the two.
  int i = 0;
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr;
       trail = efx_trail_at(state, trail->next), ++i) {
    uint16_t start = efx_no_link;
    if (trail_starts != nullptr) {
      // Only the points laid after the remembered last one.
      FxTrailPoint* last = efx_trail_point_at(state, trail_starts[i]);
      start = last != nullptr ? last->next : trail->first_point;
      // Nothing was laid since. The trail must be skipped here, because passing efx_no_link on as
      // the start would step all its points a second time.
      if (start == efx_no_link) continue;
    }
    efx_update_trail(state, instance, trail, t0, t1, path_length, start, efx_no_link, instance->target_transform);
  }
}

}  // namespace

// True when no element of groups A and B could be seen, which includes a definition where both
// groups are empty. One element that passes its tests is enough to spawn the whole effect.
bool efx_spawn_is_culled(efx_state* state, const FxEffect* definition, const matrix4x4& transform) {
  const uint32_t tested = definition->group_a + definition->group_b;
  const vector4 position = position_of(transform);
  // The view last published, so a spawn during the generators' part of the frame is tested against
  // the previous frame's camera.
  const vector4 camera = position_of(state->current_view.camera);
  for (uint32_t i = 0; i < tested; ++i) {
    const FxElement& element = definition->elements[i];
    const float range = element_float(element, 0x10);
    if (range != 0.0f) {
      // The distance must lie in a window: with 10 at 0x0C and 40 at 0x10, distances from 10 to 50
      // pass. A range of 0 turns this test off.
      float d = distance_between(position, camera) - element_float(element, 0x0C);
      if (d < 0.0f || d > range) continue;
    }
    if ((element.flags & fx_element_flags::visibility_test) &&
        efx_view_sphere_at_culled(state->current_view, 6, position, element_float(element, 0x24), false))
      continue;
    return false;
  }
  return true;
}

// Answers null when the effect is culled or the ring has no room. The caller receives one
// reference, which efx_instance_release gives back.
FxInstance* efx_spawn_instance(efx_state* state, FxEffect* definition, double start_ms, const matrix4x4& transform,
                               uint16_t parent) {
  if (state == nullptr || definition == nullptr) return nullptr;
  global_lock_scope lock;
  if (efx_spawn_is_culled(state, definition, transform)) return nullptr;
  uint32_t ticket = 0;
  uint16_t slot = 0;
  if (!efx_ring_reserve(state, &ticket, &slot)) return nullptr;
  FxInstance* instance = &state->instances[slot];
  instance->definition = definition;
  instance->directory_entry = nullptr;
  // One count is the caller's. An effect with a duration also gets the self flag and a second
  // count for it, so it starts at 2. The 0x10000000 stays in until the spawn is complete.
  __atomic_store_n(&instance->refs,
                   definition->duration_ms == 0 ? 0x10000001u : 0x10000001u + efx_refs_self + 1u, __ATOMIC_RELEASE);
  const int32_t start = static_cast<int32_t>(start_ms);
  instance->start_time = start;
  instance->last_time = start;
  instance->distance = 0.0f;
  instance->sprite_list = efx_no_link;
  instance->other_list = efx_no_link;
  instance->sprite_cursor = efx_no_link;
  // Frame numbers are never 0, so the first efx_update_all cannot mistake this instance for one
  // already updated.
  instance->update_frame = 0;
  instance->culled = 0;
  // Seeded effects take their offset from the start time, so a replay
  // places every particle the same way; the others differ each spawn.
  if (efx_has_seeded_random(definition)) {
    // The result lies in 0 to 478: a start of 1000 gives the seed 216544011, shifted 1652, and
    // 1652 * 479 / 32768 is 24.
    uint32_t seed = static_cast<uint32_t>(start) * 214013u + 2531011u;
    instance->random_offset = static_cast<uint16_t>(((seed >> 17) * 479u) >> 15);
  } else {
    instance->random_offset = static_cast<uint16_t>(std::rand() % 32768 * 479 / 32768);
  }
  instance->trail_list = efx_no_link;
  for (uint32_t i = 0; i < definition->element_count(); ++i) {
    if (definition->elements[i].type != fx_element_trail) continue;
    auto* trail = static_cast<FxTrail*>(
        efx_pool_pop(reinterpret_cast<void**>(&state->free_trails), &state->trails_in_use));
    // When the pool is empty the instance still spawns, only without its remaining trails.
    if (trail == nullptr) break;
    // Each trail goes in at the head, so the list runs against the element order: trail elements 1
    // and 4 are walked as 4, 1.
    trail->next = instance->trail_list;
    trail->first_point = efx_no_link;
    trail->last_point = efx_no_link;
    trail->element = static_cast<uint8_t>(i);
    trail->point_counter = 0;
    trail->path_length = 0.0f;
    instance->trail_list = efx_trail_link(state, trail);
  }
  if (parent == efx_no_parent || parent >= efx_instance_capacity) {
    // An instance that names its own slot has no parent; the other functions test for exactly
    // this.
    instance->parent = slot;
  } else {
    instance->parent = parent;
    // A child adds to the parent's child number and to its count, so the parent's slot outlives
    // the child. efx_instance_free takes both back.
    __atomic_add_fetch(&state->instances[parent].refs, efx_refs_child + 1u, __ATOMIC_SEQ_CST);
  }
  instance->transform = transform;
  instance->target_transform = transform;
  instance->previous_transform = transform;
  // Once published the slot can be reached by efx_update_all, so every field above has to be
  // visible first.
  full_barrier();
  efx_ring_publish(state, ticket);
  start_emission(state, instance, transform, start_ms);
  // Particles just emitted join the sprite list's kept order.
  efx_sort_new_particles(state, instance);
  full_barrier();
  // Takes the 0x10000000 out again by wrapping: 0x10000001 + 0xF0000000 is 0x00000001. An atomic
  // add keeps the references that emission has added meanwhile.
  __atomic_add_fetch(&instance->refs, 0xF0000000u, __ATOMIC_SEQ_CST);
  return instance;
}

FxInstance* efx_spawn_from_entry(efx_state* state, FxEffectDirectoryEntry* entry, double start_ms,
                                 const matrix4x4& transform, uint16_t parent) {
  if (state == nullptr || entry == nullptr) return nullptr;
  global_lock_scope lock;
  // Holds the entry during the lookup and the spawn. A successful spawn leaves use_count one
  // higher until the instance is freed; a failed one leaves it unchanged.
  __atomic_add_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
  FxInstance* instance = nullptr;
  if (FxEffect* definition = entry->first_definition()) {
    instance = efx_spawn_instance(state, definition, start_ms, transform, parent);
    if (instance != nullptr) {
      // Counted before directory_entry is set, since efx_instance_free lowers use_count whenever
      // it finds that pointer.
      __atomic_add_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
      lock_of(instance)->lock_exclusive();
      instance->directory_entry = entry;
      full_barrier();
      lock_of(instance)->unlock_exclusive();
    }
  }
  __atomic_sub_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
  return instance;
}

FxInstance* efx_spawn(FxEffectDirectoryEntry* entry, double start_ms, const matrix4x4& transform) {
  return efx_spawn_from_entry(efx_get_state(), entry, start_ms, transform, efx_no_parent);
}

// Runs when the count reaches 0. It does not hand the slot back itself, but clears what the
// instance refers to and raises instance_died.
void efx_instance_free(FxInstance* instance) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  const uint16_t slot = slot_of(state, instance);
  if (instance->parent != slot && instance->parent < efx_instance_capacity) {
    FxInstance* parent = &state->instances[instance->parent];
    uint32_t after = __atomic_sub_fetch(&parent->refs, efx_refs_child + 1u, __ATOMIC_SEQ_CST);
    // This child was the last thing holding the parent, so the parent ends too, and so on up the
    // chain.
    if ((after & efx_refs_count_mask) == 0) efx_instance_free(parent);
  }
  // A null definition tells efx_update_instance and the child walk in efx_instance_stop to pass
  // over this slot.
  instance->definition = nullptr;
  if (FxEffectDirectoryEntry* entry = instance->directory_entry) {
    __atomic_sub_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
    instance->directory_entry = nullptr;
  }
  __atomic_store_n(&state->instance_died, 1, __ATOMIC_RELEASE);
}

void efx_instance_unref(FxInstance* instance) {
  // Tested on the value the atomic subtraction returns, so of several threads only the one that
  // takes the last reference frees the instance.
  if ((__atomic_sub_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST) & efx_refs_count_mask) == 0)
    efx_instance_free(instance);
}

// Ends emission. The exchange clears the flag before the count is lowered, so only one of several
// callers gives up the reference; a failed exchange reloads refs, and the loop ends if the flag is
// gone.
void efx_instance_drop_self_ref(FxInstance* instance) {
  uint32_t refs = __atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE);
  while (refs & efx_refs_self) {
    if (__atomic_compare_exchange_n(&instance->refs, &refs, refs & ~efx_refs_self, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      efx_instance_unref(instance);
      return;
    }
  }
}

void efx_instance_release(FxInstance* instance) {
  efx_state* state = efx_get_state();
  if (state == nullptr || instance == nullptr || !state->initialised) return;
  // The self flag has a count of its own, so this step cannot end an instance that still carries
  // it. After both steps the particles alive keep the instance until they die.
  efx_instance_unref(instance);
  efx_instance_drop_self_ref(instance);
}

void efx_instance_clear(FxInstance* instance) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  // Keeps the instance alive while its self reference and its particles' references go; the unref
  // at the end may then free it.
  __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);
  efx_instance_drop_self_ref(instance);
  clear_particle_list(state, instance, &instance->sprite_list);
  // Reset with the list, so it cannot point at a particle already back in the pool.
  instance->sprite_cursor = efx_no_link;
  clear_particle_list(state, instance, &instance->other_list);
  clear_trail_points(state, instance);
  efx_instance_unref(instance);
}

// Clears the instance and its direct children at once, with no fading out. The extra reference
// keeps the slot from ending before the children have been walked.
void efx_instance_stop(FxInstance* instance) {
  efx_state* state = efx_get_state();
  if (state == nullptr || instance == nullptr) return;
  __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);
  efx_instance_clear(instance);
  if (efx_instance_children(instance) > 0) {
    const uint16_t slot = slot_of(state, instance);
    efx_ring_enter_reader(state);
    uint32_t p = state->ring_tail;
    // Stops as soon as the last child is gone; the capacity bounds the walk when children remain.
    for (int walked = 0; walked < efx_instance_capacity && efx_instance_children(instance) > 0; ++walked, ++p) {
      uint16_t other_slot = state->ring_slots[p % efx_instance_capacity];
      // A parentless instance names itself as parent and would otherwise pass as its own child.
      if (other_slot == slot) continue;
      FxInstance* other = &state->instances[other_slot];
      if (other->parent != slot || other->definition == nullptr) continue;
      lock_of(other)->lock_exclusive();
      // Asked again under the lock, as the child may have ended while this thread waited.
      if (efx_instance_count(other) > 0) efx_instance_clear(other);
      lock_of(other)->unlock_exclusive();
    }
    efx_ring_leave_reader(state);
  }
  efx_instance_unref(instance);
}

int efx_stop_instances_of(const FxEffect* definition) {
  efx_state* state = efx_get_state();
  if (state == nullptr || definition == nullptr) return 0;
  int stopped = 0;
  efx_ring_enter_reader(state);
  // Goes as far as the reserved end, past the published one that efx_update_all stops at, so
  // instances still being spawned are reached too.
  const uint32_t reserved = __atomic_load_n(&state->ring_reserved, __ATOMIC_ACQUIRE);
  for (uint32_t p = state->ring_tail; p != reserved; ++p) {
    FxInstance* instance = &state->instances[state->ring_slots[p % efx_instance_capacity]];
    if (instance->definition != definition || efx_instance_count(instance) == 0) continue;
    lock_of(instance)->lock_exclusive();
    efx_instance_stop(instance);
    lock_of(instance)->unlock_exclusive();
    ++stopped;
  }
  efx_ring_leave_reader(state);
  return stopped;
}

// Starts the effect again at time_ms while its old particles live on. With last_time 500, a
// restart at 530 first steps the old particles to 530; one at 480 emits there and steps only the
// new particles from 480 to 500.
void efx_instance_restart(FxInstance* instance, double time_ms) {
  efx_state* state = efx_get_state();
  if (state == nullptr || instance == nullptr || instance->definition == nullptr) return;
  global_lock_scope lock;
  lock_of(instance)->lock_exclusive();
  __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);
  const FxEffect* definition = instance->definition;
  if (__atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & efx_refs_self) {
    // The earlier run is still emitting, so what it has left is emitted before its self reference
    // goes.
    efx_emit_remaining(state, instance, 0, definition->group_a, instance->previous_transform,
                       instance->target_transform, instance->start_time);
    efx_instance_drop_self_ref(instance);
  }
  // What exists now bounds the catch-up passes below.
  const uint16_t list_stops[2] = {instance->sprite_list, instance->other_list};
  // New trail points follow the last one, so that is what bounds a trail, while the particle lists
  // are bounded by their old heads.
  uint16_t trail_lasts[efx_trail_capacity];
  int trails = 0;
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr && trails < efx_trail_capacity;
       trail = efx_trail_at(state, trail->next))
    trail_lasts[trails++] = trail->last_point;
  const int32_t t = static_cast<int32_t>(time_ms);
  if (t > instance->last_time) {
    simulate(state, instance, instance->last_time, t, instance->distance, nullptr, nullptr);
    instance->last_time = t;
  }
  instance->start_time = t;
  instance->distance = 0.0f;
  start_emission(state, instance, instance->target_transform, t);
  // Only the flag is added here, not a count, because the reference taken at the top already is
  // one: a user's 1 plus the hold is 2, as after a spawn.
  if (definition->duration_ms > 0) {
    // The reference held since the beginning becomes the self reference.
    __atomic_or_fetch(&instance->refs, efx_refs_self, __ATOMIC_SEQ_CST);
  }
  // New particles catch up with the old ones, so all share one time.
  if (t < instance->last_time) simulate(state, instance, t, instance->last_time, 0.0f, list_stops, trail_lasts);
  // Particles just emitted join the sprite list's kept order.
  efx_sort_new_particles(state, instance);
  const bool drop_hold = instance->definition->duration_ms <= 0;
  full_barrier();
  lock_of(instance)->unlock_exclusive();
  // Without a duration the hold is given back, and only after the unlock, since it may be the last
  // reference.
  if (drop_hold) efx_instance_unref(instance);
}

// The next update emits along the way from previous_transform to this one.
void efx_instance_set_target_transform(FxInstance* instance, const matrix4x4& transform) {
  instance->target_transform = transform;
}

void efx_instance_set_transform(FxInstance* instance, const matrix4x4& transform) { instance->transform = transform; }

void efx_update_instance(efx_state* state, FxInstance* instance) {
  if (efx_instance_count(instance) == 0 || instance->definition == nullptr) return;
  // An instance whose time lies ahead of the clock waits until the clock reaches it.
  if (instance->last_time > state->time_ms) return;
  const FxEffect* definition = instance->definition;
  const matrix4x4& target = instance->target_transform;
  const bool boxed = definition->bounds_tag == box_tag;
  if (boxed) {
    const float* c = definition->bounds_centre;
    // With this flag the centre turns with the instance: a centre of (1, 0, 0) becomes row 0 plus
    // the translation. Without it the centre is only shifted.
    if (definition->bounds_flags & 0x2) {
      for (int k = 0; k < 3; ++k)
        instance->bounds[k] = c[0] * target.m[0][k] + c[1] * target.m[1][k] + c[2] * target.m[2][k] + target.m[3][k];
    } else {
      for (int k = 0; k < 3; ++k) instance->bounds[k] = c[k] + target.m[3][k];
    }
    instance->bounds[3] = definition->bounds_radius;
  } else {
    // No box to use, so a sphere of radius 1 around the position stands for the bounds; culling is
    // left to boxed effects.
    for (int k = 0; k < 3; ++k) instance->bounds[k] = target.m[3][k];
    instance->bounds[3] = 1.0f;
  }
  const bool culled =
      boxed && (definition->bounds_flags & 0x1) && efx_view_sphere_culled(state->current_view, 6, instance->bounds, true);
  const float new_distance =
      instance->distance + distance_between(position_of(target), position_of(instance->previous_transform));
  // The 12 floats copied are rows 0 to 2, without the translation in row 3. The old position
  // stays, so an instance that moves 2 and then 3 units straight on while culled later measures
  // all 5.
  if (culled) {
    // Time and path stay where they were, so the update that finds it in
    // view again covers everything since.
    std::memcpy(instance->previous_transform.m, target.m, sizeof(float) * 12);
    instance->culled = 1;
    return;
  }
  efx_advance_instance(state, instance, instance->last_time, state->time_ms, instance->distance, new_distance);
  // Particles just emitted join the sprite list's kept order.
  efx_sort_new_particles(state, instance);
  instance->previous_transform = target;
  instance->distance = new_distance;
  instance->culled = 0;
}

// Emission comes before simulation, so particles born between t0 and t1 are stepped in the same
// pass.
EFX_SSE_ARGS void efx_advance_instance(efx_state* state, FxInstance* instance, double t0, double t1, float d0,
                                       float d1) {
  const FxEffect* definition = instance->definition;
  if (__atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & efx_refs_self) {
    efx_emit_over_time(state, instance, 0, definition->group_a, instance->previous_transform,
                       instance->target_transform, instance->start_time, t0, t1, d0, d1);
    // With a start of 0 and a duration of 1000 the effect still emits at 1000 and stops once t1 is
    // past it. Particles already out live on.
    if (t1 - instance->start_time > definition->duration_ms) efx_instance_drop_self_ref(instance);
  }
  simulate(state, instance, t0, t1, d1, nullptr, nullptr);
  instance->last_time = static_cast<int32_t>(t1);
}

void efx_update_all() {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  global_lock_scope lock;
  efx_ring_enter_reader(state);
  // Read once, so child effects spawned during the walk are left for the next frame.
  const uint32_t published = __atomic_load_n(&state->ring_published, __ATOMIC_ACQUIRE);
  const uint32_t frame = static_cast<uint32_t>(state->frame_number);
  // Compared with != because the positions are u32 and the end may have wrapped below the tail.
  for (uint32_t p = state->ring_tail; p != published; ++p) {
    FxInstance* instance = &state->instances[state->ring_slots[p % efx_instance_capacity]];
    if (efx_instance_count(instance) == 0) continue;
    // Stamping and testing in one exchange lets only one walker update an instance in a given
    // frame.
    if (__atomic_exchange_n(&instance->update_frame, frame, __ATOMIC_SEQ_CST) == frame) continue;
    lock_of(instance)->lock_exclusive();
    efx_update_instance(state, instance);
    // The unlock puts its own full barrier before the release.
    lock_of(instance)->unlock_exclusive();
  }
  efx_ring_leave_reader(state);
}
