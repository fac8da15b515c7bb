#pragma once
// Two words: the first belongs to the owning object; the second is the lock
// word. Each exclusive holder adds 0x10000000 to it; the bits below are the
// owner's own counters and flags (the effect code keeps a use count there),
// changed atomically without waiting for the exclusive holder.

#include <cstddef>
#include <cstdint>

constexpr uint32_t shared_spin_lock_exclusive_unit = 0x10000000u;

struct shared_spin_lock {
  uint32_t owner_word;
  uint32_t lock_word;

  // Retries at once, without yielding, while another exclusive holder is in.
  void lock_exclusive();
  void unlock_exclusive();
};
static_assert(sizeof(shared_spin_lock) == 8, "shared_spin_lock is two words");
static_assert(offsetof(shared_spin_lock, lock_word) == 4, "lock word second");
