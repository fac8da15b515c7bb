#pragma once
// The lock of the crawl IK: one spin word (0 free, 1 held) that guards the
// crawl state and the surface distance cache. It is not recursive: nothing
// that holds it calls anything that takes it.

#include <cstdint>

extern uint32_t crawl_ik_lock;

// Takes a 32-bit spin lock (waiting with Sleep(0) between tries).
void spin_lock_acquire(uint32_t* word);
// Releases crawl_ik_lock.
void crawl_ik_unlock();

// Holds crawl_ik_lock for a scope.
class crawl_ik_lock_guard {
 public:
  crawl_ik_lock_guard() { spin_lock_acquire(&crawl_ik_lock); }
  ~crawl_ik_lock_guard() { crawl_ik_unlock(); }
  crawl_ik_lock_guard(const crawl_ik_lock_guard&) = delete;
  crawl_ik_lock_guard& operator=(const crawl_ik_lock_guard&) = delete;
};
