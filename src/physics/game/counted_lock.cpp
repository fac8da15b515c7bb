/*
 * The wrapper moves two counters together: a counted take raises both the inner lock's count and
 * levels, and a give-up lowers both by the same amount. Entries made directly on the inner lock
 * never reach levels, so a release leaves them held.
 */
#include "physics/game/counted_lock.h"

namespace {

// Gives up n levels of the recursion at once; the owner goes at 0.
void drop_levels(recursive_lock& lock, uint32_t n) {
  lock.count -= n;
  if (lock.count == 0) recursive_lock_clear_owner(&lock);
}

}  // namespace

void counted_lock_take_levels(counted_recursive_lock* lock, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    recursive_lock_enter(&lock->lock);
    ++lock->levels;
  }
}

counted_lock_guard counted_lock_release_all(counted_recursive_lock* lock) {
  counted_lock_guard guard{lock, 0};
  if (lock == nullptr) return guard;
  recursive_lock_enter(&lock->lock);
  ++lock->levels;
  const int32_t n = lock->levels;
  if (n >= 1) {
    // Zeroed while this thread still owns the lock; once drop_levels clears the owner, another
    // thread may already be counting its own levels here.
    lock->levels = 0;
    drop_levels(lock->lock, uint32_t(n));
    guard.levels = n;
  }
  return guard;
}

void counted_lock_restore(const counted_lock_guard& guard) {
  if (guard.lock == nullptr) return;
  counted_lock_take_levels(guard.lock, guard.levels);
  counted_lock_release_one(guard.lock);
}

void counted_lock_release_one(counted_recursive_lock* lock) {
  if (lock == nullptr || lock->levels <= 0) return;
  --lock->levels;
  drop_levels(lock->lock, 1);
}
