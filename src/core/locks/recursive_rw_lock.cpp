#include "core/locks/recursive_rw_lock.h"

#include "win32/win_kernel.h"

namespace {

inline uint64_t current_owner_value() { return (uint64_t)GetCurrentThreadId(); }

// Reads the owner word atomically by exchanging it with itself.
inline bool is_owner(recursive_rw_lock* lock, uint64_t mine) {
  return InterlockedCompareExchange64(&lock->owner, mine, mine) == mine;
}

inline void take_owner(recursive_rw_lock* lock, uint64_t mine) {
  while (InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) != 0) Sleep(0);
}

inline void give_owner_back(recursive_rw_lock* lock, uint64_t mine) {
  while (InterlockedCompareExchange64(&lock->owner, (uint64_t)0, mine) != mine) {
  }
}

}  // namespace

void recursive_rw_lock::lock_write() {
  uint64_t mine = current_owner_value();
  if (is_owner(this, mine)) {
    InterlockedIncrement(&writer_count);
    return;
  }
  take_owner(this, mine);
  while (__atomic_load_n(&reader_count, __ATOMIC_SEQ_CST) != 0) Sleep(0);
  InterlockedIncrement(&writer_count);
}

void recursive_rw_lock::unlock_write() {
  if (InterlockedDecrement(&writer_count) == 0) give_owner_back(this, current_owner_value());
}

void recursive_rw_lock::lock_read() {
  uint64_t mine = current_owner_value();
  for (;;) {
    // Count in first, then look at the owner word. Both this increment and the
    // writer's exchange on the owner word are full barriers, so of a reader and
    // a writer arriving together at least one sees the other: either the
    // reader sees the owner and backs out, or the writer sees the count and
    // waits for it to drain.
    InterlockedIncrement(&reader_count);
    uint64_t owner_now = __atomic_load_n(&owner, __ATOMIC_SEQ_CST);
    if (owner_now == 0 || owner_now == mine) return;
    InterlockedDecrement(&reader_count);
    // Wait outside the count, so the writer's drain is not held up by us.
    while (__atomic_load_n(&owner, __ATOMIC_SEQ_CST) != 0) Sleep(0);
  }
}

void recursive_rw_lock::unlock_read() { InterlockedDecrement(&reader_count); }
