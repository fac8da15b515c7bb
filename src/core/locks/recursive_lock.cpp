#include "core/locks/recursive_lock.h"

#include <x86intrin.h>

#include "win32/win_kernel.h"

recursive_lock global_recursive_locks[2];

uint32_t recursive_lock_thread_id_first() { return GetCurrentThreadId(); }

namespace {

// How long a waiter watches the owner word before it starts yielding: the
// sections these locks guard are mostly a few hundred to a few thousand
// cycles, while one Sleep(0) on a busy processor gives the time slice away
// and comes back tens or hundreds of thousands of cycles later, long after
// the lock was let go. A few microseconds of watching catches most
// hand-overs; an owner that has lost its processor is then waited for by
// yielding, as before.
constexpr uint64_t watch_cycles = 20000;

}  // namespace

void recursive_lock_spin(recursive_lock* lock, uint32_t thread_id, uint32_t high) {
  const uint64_t mine = (uint64_t)thread_id | ((uint64_t)high << 32);
  // The owner word's low half is watched without a locked operation, so the
  // line stays shared among the waiters until the owner lets go; only then
  // does one of them try the compare-exchange.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  const uint64_t start = __rdtsc();
  do {
    if (__atomic_load_n(&words[0], __ATOMIC_RELAXED) == 0 &&
        InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) == 0)
      return;
    _mm_pause();
  } while (__rdtsc() - start < watch_cycles);
  while (InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) != 0) Sleep(0);
}

void global_recursive_locks_init() {
  for (recursive_lock& lock : global_recursive_locks) {
    lock.count = 0;
    recursive_lock_clear_owner(&lock);
  }
}
