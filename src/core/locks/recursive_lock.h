#pragma once
// The recursive lock that objects embed around short sections shared by the
// main thread and the job workers. Free when all zero; waiting spins with
// Sleep(0) and never blocks in the kernel.

#include <cstddef>
#include <cstdint>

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

void recursive_lock_enter(recursive_lock* lock);
// The waiting loop of recursive_lock_enter: compare-exchanges the owner from
// 0 to (thread_id, high) until it succeeds, Sleep(0) after each failed try.
void recursive_lock_spin(recursive_lock* lock, uint32_t thread_id, uint32_t high);
// Leaves the lock given directly.
void recursive_lock_release(recursive_lock* lock);

// One word: the lock it entered. Entering on construction and leaving on
// destruction keeps callers' sections balanced.
struct recursive_lock_guard {
  recursive_lock* lock;

  explicit recursive_lock_guard(recursive_lock* entered) : lock(entered) { recursive_lock_enter(entered); }
  ~recursive_lock_guard();
  recursive_lock_guard(const recursive_lock_guard&) = delete;
  recursive_lock_guard& operator=(const recursive_lock_guard&) = delete;
};
static_assert(sizeof(recursive_lock_guard) == 4, "a guard is one word");

// Leaves the lock that the guard points to.
void recursive_lock_leave(recursive_lock_guard* guard);

// The two process-wide locks: [0] for the animation, motion-compensation,
// collision, camera, render-data and path code; [1] for the AI, traffic,
// animation, entity and population code.
extern recursive_lock global_recursive_locks[2];

// Zeroes both process-wide locks (once, by the application's start-up).
void global_recursive_locks_init();
