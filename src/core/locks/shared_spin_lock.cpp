#include "core/locks/shared_spin_lock.h"

#include "win32/win_kernel.h"

void shared_spin_lock::lock_exclusive() {
  for (;;) {
    uint32_t before = InterlockedExchangeAdd(&lock_word, shared_spin_lock_exclusive_unit);
    if ((int32_t)before < (int32_t)shared_spin_lock_exclusive_unit) break;
    // Another exclusive holder is inside: take our unit away and retry at
    // once; the low bits stay the owner's throughout.
    InterlockedExchangeAdd(&lock_word, (uint32_t)0 - shared_spin_lock_exclusive_unit);
  }
  MemoryBarrier();
}

void shared_spin_lock::unlock_exclusive() {
  MemoryBarrier();
  InterlockedExchangeAdd(&lock_word, 0xF0000000u);
}
