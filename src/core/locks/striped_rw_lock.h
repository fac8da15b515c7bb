#pragma once
// A recursive writer lock whose readers count themselves on stripes: each
// thread counts in and out on a line of its own (threads share a stripe only
// beyond the stripe count), so readers arriving on many processors at once
// pass no count line between them, as they would with one shared count. The
// writer takes the owner word first and then waits for every stripe to
// drain, so it keeps new writers (and new readers) out while the readers
// inside finish; a reader on the writer's own thread goes in at once.
//
// For structures read by many short walks on every processor each frame and
// written seldom; a lock taken rarely needs no more than recursive_rw_lock.

#include <cstdint>

struct striped_rw_lock {
  static constexpr uint32_t stripe_count = 16;

  struct alignas(64) stripe {
    uint32_t readers;  // readers inside that counted on this stripe
  };

  alignas(64) uint64_t owner = 0;  // (thread id, 0) of the writer; 0 = no writer
  uint32_t writer_count = 0;       // the writer's recursion depth
  stripe stripes[stripe_count] = {};

  void lock_write();
  void unlock_write();
  // Counts in on the calling thread's stripe and then checks the owner word;
  // one that finds another thread's writer there counts itself out again and
  // waits for the word to clear. The reader counts out on the stripe it
  // counted in on, so it unlocks on the thread that locked.
  void lock_read();
  void unlock_read();
  // The readers inside, summed over the stripes (a snapshot).
  uint32_t readers() const;
};

// The stripe the calling thread counts on (the same for every striped lock;
// given out in turn as threads first ask).
uint32_t striped_rw_lock_thread_stripe();

// Holds the read side for its lifetime.
struct striped_read_guard {
  striped_rw_lock& lock;
  explicit striped_read_guard(striped_rw_lock& l) : lock(l) { lock.lock_read(); }
  ~striped_read_guard() { lock.unlock_read(); }
  striped_read_guard(const striped_read_guard&) = delete;
  striped_read_guard& operator=(const striped_read_guard&) = delete;
};

// Holds the write side for its lifetime.
struct striped_write_guard {
  striped_rw_lock& lock;
  explicit striped_write_guard(striped_rw_lock& l) : lock(l) { lock.lock_write(); }
  ~striped_write_guard() { lock.unlock_write(); }
  striped_write_guard(const striped_write_guard&) = delete;
  striped_write_guard& operator=(const striped_write_guard&) = delete;
};
