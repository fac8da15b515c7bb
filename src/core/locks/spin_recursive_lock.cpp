#include "core/locks/spin_recursive_lock.h"

#include "win32/win_kernel.h"

spin_recursive_lock global_spin_lock = {0, 0, &global_spin_lock.owner};

namespace {

// A full barrier made the way the rest of the engine makes it: an interlocked
// exchange on a local word.
inline void full_barrier() {
  uint32_t local = 0;
  InterlockedExchange(&local, 0u);
}

}  // namespace

void spin_recursive_lock::enter() {
  uint32_t id = GetCurrentThreadId();
  const uint32_t* words = reinterpret_cast<const uint32_t*>(owner_address);
  if (__atomic_load_n(&words[0], __ATOMIC_RELAXED) == id && __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0) {
    ++count;
    return;
  }
  while (InterlockedCompareExchange64(owner_address, (uint64_t)id, (uint64_t)0) != 0) SwitchToThread();
  full_barrier();
  count = 1;
}

void spin_recursive_lock::leave() {
  full_barrier();
  if (--count == 0) __atomic_store_n(owner_address, (uint64_t)0, __ATOMIC_RELEASE);
}

void global_spin_lock_enter() { global_spin_lock.enter(); }

void global_spin_lock_leave() { global_spin_lock.leave(); }
