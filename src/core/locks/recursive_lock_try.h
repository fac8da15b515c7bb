#pragma once
// Entering a recursive lock without waiting, for callers on job threads
// that skip their work while another thread holds the lock.

#include <cstdint>

#include "core/locks/recursive_lock.h"

// The owning thread adds one to the count; a free lock is taken (owner this
// thread, count 1) by one 64-bit compare-exchange; a lock another thread
// holds gives false at once. A true answer is left with
// recursive_lock_release.
inline bool recursive_lock_try_enter(recursive_lock* lock) {
  const uint32_t id = recursive_lock_thread_id();
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  if (__atomic_load_n(&words[0], __ATOMIC_RELAXED) == id && __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0) {
    ++lock->count;
    return true;
  }
  uint64_t expected = 0;
  if (!__atomic_compare_exchange_n(&lock->owner, &expected, static_cast<uint64_t>(id), false, __ATOMIC_SEQ_CST,
                                   __ATOMIC_SEQ_CST))
    return false;
  jq_checker::happens_after(lock);
  lock->count = 1;
  return true;
}
