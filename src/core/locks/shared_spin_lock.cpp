#include "core/locks/shared_spin_lock.h"

#include "core/jobs/job_checker.h"
#include "win32/win_kernel.h"

// The top four bits count the exclusive holder and nothing else: an attempt
// adds its unit only by a compare-exchange from a word with those bits
// clear. Adding the unit first and taking it back on failure would let the
// pending attempts carry the count past what the bits hold (sixteen units
// wrap to none), and would show the owner's counters a word changing with
// every attempt. The lock's steps go through atomics alone, which a thread
// checker cannot see: they are hidden from it, and it is told instead that
// each holder's section happens before the next one's.
void shared_spin_lock::lock_exclusive() {
  jq_checker::hide();
  uint32_t seen = __atomic_load_n(&lock_word, __ATOMIC_RELAXED);
  for (;;) {
    if (seen < shared_spin_lock_exclusive_unit) {
      // The low bits may change under us (the owner's counters): the
      // exchange then fails and the loop tries again with what it saw.
      const uint32_t before = InterlockedCompareExchange(&lock_word, seen + shared_spin_lock_exclusive_unit, seen);
      if (before == seen) break;
      seen = before;
      continue;
    }
    // Another exclusive holder is inside: look again at once.
    __builtin_ia32_pause();
    seen = __atomic_load_n(&lock_word, __ATOMIC_RELAXED);
  }
  // The interlocked exchange that took the lock is a full barrier: nothing
  // inside moves above it, so no fence of its own is needed.
  jq_checker::unhide();
  jq_checker::happens_after(this);
}

void shared_spin_lock::unlock_exclusive() {
  jq_checker::happens_before(this);
  jq_checker::hide();
  // The interlocked add is a full barrier: what was done inside is seen
  // before the lock is seen free.
  InterlockedExchangeAdd(&lock_word, 0u - shared_spin_lock_exclusive_unit);
  jq_checker::unhide();
}
