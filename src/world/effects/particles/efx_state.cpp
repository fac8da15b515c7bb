#include "world/effects/particles/efx_state.h"

#include <cassert>
#include <cstring>

#include "core/locks/spin_recursive_lock.h"
#include "core/memory/heap.h"
#include "win32/win_kernel.h"

namespace {

efx_state* the_state = nullptr;

inline void full_barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

inline bool cas32(uint32_t* word, uint32_t expected, uint32_t desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline bool cas32(int32_t* word, int32_t expected, int32_t desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// The pools are lock-free among themselves, but a pop racing a push of the
// record it just read can relink a record twice (the head is a bare pointer,
// with no count to tell a recycled head apart); every caller already holds
// the global spin lock, so the pools rely on it and say so in debug builds.
[[maybe_unused]] bool global_lock_held() {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(global_spin_lock.owner_address);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == GetCurrentThreadId();
}

template <typename Record>
void thread_pool(Record* records, int count, Record** head) {
  for (int k = 0; k < count; ++k) {
    void* next = k + 1 < count ? static_cast<void*>(&records[k + 1]) : nullptr;
    std::memcpy(&records[k], &next, sizeof next);
  }
  *head = records;
}

}  // namespace

efx_state* efx_get_state() { return the_state; }

void efx_state_init_pools(efx_state* state) {
  thread_pool(state->particles, efx_particle_capacity, &state->free_particles);
  thread_pool(state->trail_points, efx_trail_point_capacity, &state->free_trail_points);
  thread_pool(state->trails, efx_trail_capacity, &state->free_trails);
  state->particles_in_use = 0;
  state->trail_points_in_use = 0;
  state->trails_in_use = 0;
  for (int i = 0; i < efx_instance_capacity; ++i) state->ring_slots[i] = static_cast<uint16_t>(i);
  state->ring_tail = 0;
  state->ring_published = 0;
  state->ring_reserved = 0;
}

void* efx_pool_pop(void** head, int32_t* in_use) {
  assert(global_lock_held() && "particle pools are popped under the global spin lock");
  for (;;) {
    void* record = __atomic_load_n(head, __ATOMIC_ACQUIRE);
    if (record == nullptr) return nullptr;
    // The exchange below is a locked instruction, itself the full barrier
    // before it: a fence here would only make a second one.
    void* next;
    std::memcpy(&next, record, sizeof next);
    if (__atomic_compare_exchange_n(head, &record, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
      __atomic_add_fetch(in_use, 1, __ATOMIC_SEQ_CST);
      return record;
    }
  }
}

void efx_pool_push(void** head, void* record) {
  assert(global_lock_held() && "particle pools are pushed under the global spin lock");
  for (;;) {
    void* current = __atomic_load_n(head, __ATOMIC_ACQUIRE);
    std::memcpy(record, &current, sizeof current);
    // The locked exchange is the barrier that publishes the link.
    if (__atomic_compare_exchange_n(head, &current, record, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
  }
}

bool efx_ring_reserve(efx_state* state, uint32_t* ticket, uint16_t* slot) {
  uint32_t t = __atomic_fetch_add(&state->ring_reserved, 1u, __ATOMIC_SEQ_CST);
  full_barrier();
  while (t - __atomic_load_n(&state->ring_tail, __ATOMIC_ACQUIRE) >= static_cast<uint32_t>(efx_instance_capacity)) {
    // Give the ticket back only when nobody reserved after it; otherwise a
    // later spawn stands behind this one and this one waits for a slot.
    if (cas32(&state->ring_reserved, t + 1, t)) return false;
    full_barrier();
    SwitchToThread();
  }
  *ticket = t;
  *slot = state->ring_slots[t % efx_instance_capacity];
  return true;
}

void efx_ring_publish(efx_state* state, uint32_t ticket) {
  full_barrier();
  while (!cas32(&state->ring_published, ticket, ticket + 1)) SwitchToThread();
}

void efx_ring_enter_reader(efx_state* state) {
  for (;;) {
    int32_t value = __atomic_load_n(&state->ring_access, __ATOMIC_ACQUIRE);
    if (value < 0) value = 0;  // owned: wait until it comes back to 0
    if (cas32(&state->ring_access, value, value + 1)) return;
    SwitchToThread();
  }
}

void efx_ring_leave_reader(efx_state* state) {
  if (__atomic_sub_fetch(&state->ring_access, 1, __ATOMIC_SEQ_CST) == 0 &&
      __atomic_load_n(&state->instance_died, __ATOMIC_ACQUIRE) != 0)
    efx_collect_instances(state);
}

void efx_free_instance_trails(efx_state* state, FxInstance* instance) {
  uint16_t link = instance->trail_list;
  instance->trail_list = efx_no_link;
  while (FxTrail* trail = efx_trail_at(state, link)) {
    link = trail->next;
    std::memset(trail, 0, sizeof *trail);
    efx_pool_push(reinterpret_cast<void**>(&state->free_trails), trail);
    __atomic_sub_fetch(&state->trails_in_use, 1, __ATOMIC_SEQ_CST);
  }
}

void efx_collect_instances(efx_state* state) {
  if (!cas32(&state->ring_access, 0, -1)) return;
  if (__atomic_load_n(&state->instance_died, __ATOMIC_ACQUIRE) == 0) {
    __atomic_store_n(&state->ring_access, 0, __ATOMIC_RELEASE);
    return;
  }
  __atomic_store_n(&state->instance_died, 0, __ATOMIC_RELEASE);
  uint16_t dead[efx_instance_capacity];
  uint32_t dead_count = 0;
  const uint32_t tail = state->ring_tail;
  const uint32_t published = __atomic_load_n(&state->ring_published, __ATOMIC_ACQUIRE);
  // From the newest down, so the dead list comes out newest first and the
  // live slots slide up over the gaps in one pass.
  for (uint32_t p = published; p-- != tail;) {
    uint16_t slot = state->ring_slots[p % efx_instance_capacity];
    FxInstance* instance = &state->instances[slot];
    if ((__atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & 0xFFFFu) == 0) {
      efx_free_instance_trails(state, instance);
      dead[dead_count++] = slot;
    } else if (dead_count != 0) {
      state->ring_slots[(p + dead_count) % efx_instance_capacity] = slot;
    }
  }
  // Oldest first at the tail.
  for (uint32_t i = 0; i < dead_count; ++i)
    state->ring_slots[(tail + i) % efx_instance_capacity] = dead[dead_count - 1 - i];
  full_barrier();
  __atomic_store_n(&state->ring_tail, tail + dead_count, __ATOMIC_RELEASE);
  __atomic_store_n(&state->ring_access, 0, __ATOMIC_RELEASE);
}

efx_state* efx_state_create() {
  void* block = aligned_alloc(sizeof(efx_state), 8, 0);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(efx_state));
  the_state = static_cast<efx_state*>(block);
  return the_state;
}

void efx_state_destroy() {
  if (the_state == nullptr) return;
  aligned_free(the_state);
  the_state = nullptr;
}
