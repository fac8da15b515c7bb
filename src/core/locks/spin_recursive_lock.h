#pragma once
// A recursive lock whose waiters yield with SwitchToThread. The compare-
// exchange is made on the word its owner address points to, so a lock may
// take its owner word from elsewhere; the process-wide instance points at its
// own.

#include <cstddef>
#include <cstdint>

struct spin_recursive_lock {
  alignas(8) uint64_t owner;  // (thread id, 0); 0 = free
  uint32_t count;
  uint64_t* owner_address;

  void enter();
  // Full barrier, count - 1, and at 0 the owner words are cleared.
  void leave();
};
static_assert(sizeof(spin_recursive_lock) == 16, "spin_recursive_lock is 16 bytes");
static_assert(offsetof(spin_recursive_lock, count) == 8, "count at 8");
static_assert(offsetof(spin_recursive_lock, owner_address) == 12, "owner address at 12");

// The process-wide spin lock of the collision and effect code.
extern spin_recursive_lock global_spin_lock;

void global_spin_lock_enter();
void global_spin_lock_leave();
