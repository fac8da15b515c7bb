#pragma once
// The recursive lock that objects embed around short sections shared by the
// main thread and the job workers. Free when all zero; waiting watches the
// owner word briefly, then spins with Sleep(0), and never blocks in the
// kernel.

#include <cstddef>
#include <cstdint>

#include "core/jobs/job_checker.h"

struct recursive_lock {
  // Low word: the owning thread's id; high word: 0. 0 means free. Changed
  // only by 64-bit compare-exchange when taken and by plain stores of the
  // owner when released.
  alignas(8) uint64_t owner;
  uint32_t count;  // recursion depth of the owner; only the owner touches it
  uint32_t padding;
};
static_assert(sizeof(recursive_lock) == 16, "recursive_lock is 16 bytes");
static_assert(alignof(recursive_lock) == 8, "recursive_lock's owner is 8-aligned");
static_assert(offsetof(recursive_lock, owner) == 0, "owner at 0");
static_assert(offsetof(recursive_lock, count) == 8, "count at 8");

// The calling thread's id as the lock records it, asked of the system once
// per thread (by recursive_lock_thread_id_first): the lock is entered far
// more often than threads start, and the id never changes.
uint32_t recursive_lock_thread_id_first();
inline uint32_t recursive_lock_thread_id() {
  static thread_local uint32_t id = 0;
  if (__builtin_expect(id == 0, 0)) id = recursive_lock_thread_id_first();
  return id;
}

// The waiting loop of recursive_lock_enter: compare-exchanges the owner from
// 0 to (thread_id, high) until it succeeds, watching the owner word for a
// few microseconds first, then Sleep(0) after each failed try.
void recursive_lock_spin(recursive_lock* lock, uint32_t thread_id, uint32_t high);

// Entering and leaving are written out where they are used: many sections
// are a few loads, and a call on each side of them costs more than the
// compare-exchange itself (on this 32-bit target a float result also goes
// through memory around each call). Only the wait is a call.
inline void recursive_lock_enter(recursive_lock* lock) {
  const uint32_t id = recursive_lock_thread_id();
  // Only the owner ever writes its own id into the owner word, so reading
  // the two halves separately can show our id only when we really own it.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  if (__atomic_load_n(&words[0], __ATOMIC_RELAXED) == id && __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0) {
    ++lock->count;
    return;
  }
  uint64_t expected = 0;
  if (!__atomic_compare_exchange_n(&lock->owner, &expected, (uint64_t)id, false, __ATOMIC_SEQ_CST,
                                   __ATOMIC_SEQ_CST))
    recursive_lock_spin(lock, id, 0);
  // The owner word changes hands through atomics alone, which a thread
  // checker does not take for synchronisation: it is told that the last
  // holder's section happens before this one.
  jq_checker::happens_after(lock);
  lock->count = 1;
}

// Clears both words of the owner with one 8-byte store from a zeroed SSE
// register: the word is 8-aligned, so the store is atomic, and unlike a
// 64-bit atomic store on a 32-bit target it does not build the value in
// memory first (two 4-byte stack writes read back as one 8-byte load, which
// cannot be forwarded and stalls). x86 keeps stores in order, so keeping the
// compiler from moving the section's stores past it makes it a release.
inline void recursive_lock_clear_owner(recursive_lock* lock) {
#if defined(__SSE2__)
  const double zero = 0.0;  // all 64 bits clear, in an SSE register
  __asm__ volatile("movq %1, %0" : "=m"(lock->owner) : "x"(zero) : "memory");
#else
  __atomic_store_n(&lock->owner, (uint64_t)0, __ATOMIC_RELEASE);
#endif
}

// Leaves the lock given directly: the count is cleared first, the owner
// last (the owner store publishes the section to the next thread that takes
// the lock).
inline void recursive_lock_release(recursive_lock* lock) {
  if (--lock->count == 0) {
    jq_checker::happens_before(lock);
    recursive_lock_clear_owner(lock);
  }
}

// One word: the lock it entered. Entering on construction and leaving on
// destruction keeps callers' sections balanced.
struct recursive_lock_guard {
  recursive_lock* lock;

  explicit recursive_lock_guard(recursive_lock* entered) : lock(entered) { recursive_lock_enter(entered); }
  ~recursive_lock_guard() { recursive_lock_release(lock); }
  recursive_lock_guard(const recursive_lock_guard&) = delete;
  recursive_lock_guard& operator=(const recursive_lock_guard&) = delete;
};
static_assert(sizeof(recursive_lock_guard) == 4, "a guard is one word");

// Leaves the lock that the guard points to.
inline void recursive_lock_leave(recursive_lock_guard* guard) { recursive_lock_release(guard->lock); }

// The two process-wide locks: [0] for the animation, motion-compensation,
// collision, camera, render-data and path code; [1] for the AI, traffic,
// animation, entity and population code.
extern recursive_lock global_recursive_locks[2];

// Zeroes both process-wide locks (once, by the application's start-up).
void global_recursive_locks_init();
