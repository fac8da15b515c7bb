#include "core/locks/recursive_lock.h"

#include "win32/win_kernel.h"

recursive_lock global_recursive_locks[2];

uint32_t recursive_lock_thread_id_first() { return GetCurrentThreadId(); }

void recursive_lock_spin(recursive_lock* lock, uint32_t thread_id, uint32_t high) {
  const uint64_t mine = (uint64_t)thread_id | ((uint64_t)high << 32);
  while (InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) != 0) Sleep(0);
}

void global_recursive_locks_init() {
  for (recursive_lock& lock : global_recursive_locks) {
    lock.count = 0;
    recursive_lock_clear_owner(&lock);
  }
}
