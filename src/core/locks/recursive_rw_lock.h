#pragma once
// A recursive writer lock with a reader count. A writer takes the owner word
// first and only then waits for the readers to drain, so it keeps new
// writers (and new readers) out while the readers inside finish.

#include <cstddef>
#include <cstdint>

struct recursive_rw_lock {
  alignas(8) uint64_t owner;  // (thread id, 0) of the writer; 0 = no writer
  uint32_t reader_count;      // readers inside
  uint32_t writer_count;      // the writer's recursion depth

  void lock_write();
  void unlock_write();
  // Readers count themselves in and then check the owner word; one that finds
  // another thread's writer there counts itself out again and waits for the
  // word to clear, so no reader slips in while a writer waits for the count to
  // drain, and readers never touch the owner word's line with a write.
  void lock_read();
  void unlock_read();
};
static_assert(sizeof(recursive_rw_lock) == 16, "recursive_rw_lock is 16 bytes");
static_assert(offsetof(recursive_rw_lock, reader_count) == 8, "reader count at 8");
static_assert(offsetof(recursive_rw_lock, writer_count) == 12, "writer count at 12");

// One word pointing at the lock; leaves the writer side on destruction.
struct recursive_rw_write_guard {
  recursive_rw_lock* lock;

  explicit recursive_rw_write_guard(recursive_rw_lock* entered) : lock(entered) { entered->lock_write(); }
  ~recursive_rw_write_guard() { lock->unlock_write(); }
  recursive_rw_write_guard(const recursive_rw_write_guard&) = delete;
  recursive_rw_write_guard& operator=(const recursive_rw_write_guard&) = delete;
};
