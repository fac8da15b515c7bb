#include "core/locks/recursive_lock.h"

#include <emmintrin.h>

#include "win32/win_kernel.h"

recursive_lock global_recursive_locks[2];

namespace {

constexpr uint64_t owner_value(uint32_t thread_id, uint32_t high) {
  return (uint64_t)thread_id | ((uint64_t)high << 32);
}

// The calling thread's id, asked of the system once per thread: the lock is
// entered far more often than threads start, and the id never changes.
inline uint32_t current_thread_id() {
  static thread_local uint32_t id = 0;
  if (id == 0) id = GetCurrentThreadId();
  return id;
}

// Only the owner ever writes its own id into the owner word, so reading the
// two halves separately can show our id only when we really own the lock.
inline bool owned_by(const recursive_lock* lock, uint32_t thread_id) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == thread_id &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// Clears both words of the owner with one 8-byte store from a zeroed SSE
// register: the word is 8-aligned, so the store is atomic, and unlike a
// 64-bit atomic store on a 32-bit target it does not build the value in
// memory first (two 4-byte stack writes read back as one 8-byte load, which
// cannot be forwarded and stalls). x86 keeps stores in order, so keeping the
// compiler from moving the section's stores past it makes it a release.
inline void clear_owner(recursive_lock* lock) {
#if defined(__SSE2__)
  __asm__ volatile("movq %1, %0" : "=m"(lock->owner) : "x"(_mm_setzero_si128()) : "memory");
#else
  __atomic_store_n(&lock->owner, (uint64_t)0, __ATOMIC_RELEASE);
#endif
}

inline void leave(recursive_lock* lock) {
  if (--lock->count == 0) {
    // The count is cleared first, the owner last: the owner store publishes
    // the section to the next thread that takes the lock.
    clear_owner(lock);
  }
}

}  // namespace

void recursive_lock_enter(recursive_lock* lock) {
  uint32_t id = current_thread_id();
  if (owned_by(lock, id)) {
    ++lock->count;
    return;
  }
  if (InterlockedCompareExchange64(&lock->owner, owner_value(id, 0), (uint64_t)0) != 0)
    recursive_lock_spin(lock, id, 0);
  lock->count = 1;
}

void recursive_lock_spin(recursive_lock* lock, uint32_t thread_id, uint32_t high) {
  uint64_t mine = owner_value(thread_id, high);
  while (InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) != 0) Sleep(0);
}

void recursive_lock_release(recursive_lock* lock) { leave(lock); }

void recursive_lock_leave(recursive_lock_guard* guard) { leave(guard->lock); }

recursive_lock_guard::~recursive_lock_guard() { leave(lock); }

void global_recursive_locks_init() {
  for (recursive_lock& lock : global_recursive_locks) {
    lock.count = 0;
    clear_owner(&lock);
  }
}
