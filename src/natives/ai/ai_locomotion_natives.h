#pragma once
// The script's change of an actor's locomotion machine: the actor is
// suspended for the frame the change takes and let go on the next call. The
// suspension is recorded for the calling thread, so a thread that ends
// before it comes back (killed, or its instance ended) lets the actor go
// at its end.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

struct vm_thread;

std::span<const script_core_native> ai_locomotion_natives();

// A script thread ends: every actor it still holds suspended is let go.
// Run from the natives' thread-end hook.
void release_thread_locomotion_suspensions(const vm_thread* thread);
// How many suspensions stand for the entity (for tests and reports).
uint32_t locomotion_suspensions_of(uint32_t entity_handle);

// While alive, the calling thread holds neither the script manager's lock
// nor the process-wide AI lock: each is left as often as the thread holds
// it, and entered as often again at the end, so AI code that takes AI
// locks never waits while the script locks are held.
class script_locks_released {
 public:
  script_locks_released();
  ~script_locks_released();
  script_locks_released(const script_locks_released&) = delete;
  script_locks_released& operator=(const script_locks_released&) = delete;

 private:
  struct held {
    struct recursive_lock* lock;
    uint32_t count;
  };
  held locks_[2];
};
