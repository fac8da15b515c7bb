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
  if (is_owner(this, mine)) {
    InterlockedIncrement(&reader_count);
    return;
  }
  take_owner(this, mine);
  InterlockedIncrement(&reader_count);
  give_owner_back(this, mine);
}

void recursive_rw_lock::unlock_read() { InterlockedDecrement(&reader_count); }
