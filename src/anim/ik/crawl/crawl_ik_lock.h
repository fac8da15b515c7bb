#pragma once
// The lock of the crawl IK: one spin word of the crawl state (0 free, 1
// held) that guards the crawl state and the surface distance cache. It is
// not recursive: nothing that holds it calls anything that takes it.

#include <cstdint>

// Takes a 32-bit spin lock: compare-exchange 0 to 1, yielding the processor
// between tries, then a full barrier.
void spin_lock_acquire(uint32_t* lock);
// A full barrier, then releases the crawl state's lock.
void crawl_ik_unlock();

// Holds the crawl state's lock for a scope.
class crawl_ik_lock_guard {
 public:
  crawl_ik_lock_guard();
  ~crawl_ik_lock_guard() { crawl_ik_unlock(); }
  crawl_ik_lock_guard(const crawl_ik_lock_guard&) = delete;
  crawl_ik_lock_guard& operator=(const crawl_ik_lock_guard&) = delete;
};
