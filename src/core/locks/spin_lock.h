#pragma once
// The plain spin lock of the heaps: one word, 0 free, 1 taken. Waiters call
// Sleep(0) between tries.

#include <cstdint>

void spin_lock_enter(uint32_t* word);
void spin_lock_leave(uint32_t* word);
