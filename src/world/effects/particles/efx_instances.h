#pragma once
// Effect instances: spawning one from a definition or a directory entry,
// its references (creator, self while it emits over time, particles, trail
// points, children), the parent-child bookkeeping, stopping, restarting and
// the once-a-frame update of every live instance. The exclusive lock of an
// instance is the top nibble of its refs word (the instance's first two
// words make a shared_spin_lock).
// Emission (efx_emission.h) and the simulation (efx_simulation.h) run
// inside the spawn, the restart and the update.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "world/effects/particles/efx_state.h"

constexpr uint16_t efx_no_parent = 0xFFFF;
constexpr uint32_t efx_refs_count_mask = 0x0000FFFFu;
constexpr uint32_t efx_refs_self = 0x00010000u;
constexpr uint32_t efx_refs_child = 0x00020000u;
constexpr uint32_t efx_refs_children_mask = 0x07FE0000u;

// Null when no element of groups A and B passes the spawn test or the ring
// is full. The caller owns one reference.
FxInstance* efx_spawn_instance(efx_state* state, FxEffect* definition, double start_ms, const matrix4x4& transform,
                               uint16_t parent);
// Spawns the entry's first definition; the instance holds one use of the entry.
FxInstance* efx_spawn_from_entry(efx_state* state, FxEffectDirectoryEntry* entry, double start_ms,
                                 const matrix4x4& transform, uint16_t parent);
FxInstance* efx_spawn(FxEffectDirectoryEntry* entry, double start_ms, const matrix4x4& transform);

// The spawn test: true when no element of groups A and B passes.
bool efx_spawn_is_culled(efx_state* state, const FxEffect* definition, const matrix4x4& transform);

// Drops the caller's reference and the self reference; nothing without the
// runtime or for null.
void efx_instance_release(FxInstance* instance);
void efx_instance_unref(FxInstance* instance);
void efx_instance_drop_self_ref(FxInstance* instance);
// The count reached 0: the parent loses its child, the entry its use.
void efx_instance_free(FxInstance* instance);
// Removes every particle and trail point of the instance and drops its self
// reference.
void efx_instance_clear(FxInstance* instance);
// Clears the instance and all its live children; the caller holds its
// exclusive lock.
void efx_instance_stop(FxInstance* instance);
// Starts the effect again at its target transform at the given time.
void efx_instance_restart(FxInstance* instance, double time_ms);
void efx_instance_set_target_transform(FxInstance* instance, const matrix4x4& transform);
void efx_instance_set_transform(FxInstance* instance, const matrix4x4& transform);

// Updates every live instance once in this frame.
void efx_update_all();
void efx_update_instance(efx_state* state, FxInstance* instance);
// Emits over time while the self reference is held, then moves the
// particles and trails from t0 to t1 over the path lengths d0 to d1.
EFX_SSE_ARGS void efx_advance_instance(efx_state* state, FxInstance* instance, double t0, double t1, float d0,
                                       float d1);

inline uint32_t efx_instance_count(const FxInstance* instance) {
  return __atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & efx_refs_count_mask;
}
inline uint32_t efx_instance_children(const FxInstance* instance) {
  return (__atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & efx_refs_children_mask) >> 17;
}
