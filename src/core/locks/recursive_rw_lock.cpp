#include "core/locks/recursive_rw_lock.h"

#include "core/jobs/job_checker.h"
#include "win32/win_kernel.h"

namespace {

inline uint64_t current_owner_value() { return (uint64_t)GetCurrentThreadId(); }

// The lock's words change hands through atomics alone, which a thread
// checker cannot see: its steps are hidden from it, and it is told instead
// that a writer's section happens before every later section, and a
// reader's before the next writer's (readers are not ordered among
// themselves).
inline const void* writers_key(const recursive_rw_lock* lock) { return lock; }
inline const void* readers_key(const recursive_rw_lock* lock) { return reinterpret_cast<const char*>(lock) + 1; }

// Reads the owner word atomically by exchanging it with itself.
inline bool is_owner(recursive_rw_lock* lock, uint64_t mine) {
  return InterlockedCompareExchange64(&lock->owner, mine, mine) == mine;
}

inline void take_owner(recursive_rw_lock* lock, uint64_t mine) {
  while (InterlockedCompareExchange64(&lock->owner, mine, (uint64_t)0) != 0) {
    Sleep(0);
    jq_checker::still_hidden();
  }
}

inline void give_owner_back(recursive_rw_lock* lock, uint64_t mine) {
  while (InterlockedCompareExchange64(&lock->owner, (uint64_t)0, mine) != mine) {
  }
}

}  // namespace

void recursive_rw_lock::lock_write() {
  uint64_t mine = current_owner_value();
  jq_checker::hide();
  if (is_owner(this, mine)) {
    InterlockedIncrement(&writer_count);
    jq_checker::unhide();
    return;
  }
  take_owner(this, mine);
  while (__atomic_load_n(&reader_count, __ATOMIC_SEQ_CST) != 0) {
    Sleep(0);
    jq_checker::still_hidden();
  }
  InterlockedIncrement(&writer_count);
  jq_checker::unhide();
  jq_checker::happens_after(writers_key(this));
  jq_checker::happens_after(readers_key(this));
}

void recursive_rw_lock::unlock_write() {
  jq_checker::hide();
  const bool last = InterlockedDecrement(&writer_count) == 0;
  jq_checker::unhide();
  if (!last) return;
  jq_checker::happens_before(writers_key(this));
  jq_checker::hide();
  give_owner_back(this, current_owner_value());
  jq_checker::unhide();
}

void recursive_rw_lock::lock_read() {
  uint64_t mine = current_owner_value();
  jq_checker::hide();
  for (;;) {
    // Count in first, then look at the owner word. Both this increment and the
    // writer's exchange on the owner word are full barriers, so of a reader and
    // a writer arriving together at least one sees the other: either the
    // reader sees the owner and backs out, or the writer sees the count and
    // waits for it to drain.
    InterlockedIncrement(&reader_count);
    uint64_t owner_now = __atomic_load_n(&owner, __ATOMIC_SEQ_CST);
    if (owner_now == 0 || owner_now == mine) break;
    InterlockedDecrement(&reader_count);
    // Wait outside the count, so the writer's drain is not held up by us.
    while (__atomic_load_n(&owner, __ATOMIC_SEQ_CST) != 0) {
      Sleep(0);
      jq_checker::still_hidden();
    }
  }
  jq_checker::unhide();
  jq_checker::happens_after(writers_key(this));
}

void recursive_rw_lock::unlock_read() {
  jq_checker::happens_before(readers_key(this));
  jq_checker::hide();
  InterlockedDecrement(&reader_count);
  jq_checker::unhide();
}
