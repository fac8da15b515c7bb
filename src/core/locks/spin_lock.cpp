#include "core/locks/spin_lock.h"

#include "win32/win_kernel.h"

void spin_lock_enter(uint32_t* word) {
  while (InterlockedCompareExchange(word, 1u, 0u) != 0) Sleep(0);
}

void spin_lock_leave(uint32_t* word) {
  while (InterlockedCompareExchange(word, 0u, 1u) != 1) Sleep(0);
}
