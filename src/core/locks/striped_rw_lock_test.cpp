/*
 * Exercises the striped lock's rules: a stripe per thread, a writer that claims the owner word
 * before it waits for readers, re-entry on the writer's own thread, and exclusion under load. The
 * ordering test steps its threads with atomic flags and short sleeps, and reads the owner word
 * directly to learn when the writer has claimed it.
 */
#include "core/locks/striped_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "core/locks/locks_test_support.h"
#include "win32/win_kernel.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(StripedRwLock, ThreadsCountOnStripesOfTheirOwnOnLinesApart) {
  static_assert(sizeof(striped_rw_lock::stripe) == 64, "a stripe is a line");
  uint32_t seen[4] = {};
  // Stripes are handed out by one process-wide counter modulo 16, so four first requests in a row
  // differ even across the wrap, as in 14, 15, 0, 1.
  run_threads(4, [&](int index) {
    seen[index] = striped_rw_lock_thread_stripe();
    EXPECT_EQ(seen[index], striped_rw_lock_thread_stripe());  // kept for the thread's life
  });
  // Threads started one after another take stripes in turn.
  EXPECT_EQ(std::set<uint32_t>(seen, seen + 4).size(), 4u);
}

TEST(StripedRwLock, WriterWaitsForAReaderOnAnotherStripeAndKeepsNewReadersOut) {
  striped_rw_lock lock;
  std::atomic<bool> reading{false}, release_reader{false}, writing{false}, late_reader_in{false};
  std::thread reader([&] {
    lock.lock_read();
    reading = true;
    while (!release_reader) std::this_thread::yield();
    lock.unlock_read();
  });
  while (!reading) std::this_thread::yield();
  std::thread writer([&] {
    lock.lock_write();
    writing = true;
    // Gives the late reader time to arrive while the write is held; it has to find the owner word
    // set and count itself out again.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(late_reader_in.load());
    lock.unlock_write();
  });
  // The writer holds the owner word but waits for the reader to drain.
  while (__atomic_load_n(&lock.owner, __ATOMIC_SEQ_CST) == 0) std::this_thread::yield();
  // Time for a writer that ignored the reader's stripe to get in and set its flag, which the next
  // check would catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(writing.load());
  std::thread late_reader([&] {
    lock.lock_read();
    late_reader_in = true;
    lock.unlock_read();
  });
  release_reader = true;
  reader.join();
  writer.join();
  late_reader.join();
  EXPECT_TRUE(writing.load());
  EXPECT_TRUE(late_reader_in.load());
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.readers(), 0u);
}

TEST(StripedRwLock, TheWriterReentersAndReadsInsideItsOwnWrite) {
  striped_rw_lock lock;
  lock.lock_write();
  lock.lock_write();
  EXPECT_EQ(lock.writer_count, 2u);
  lock.lock_read();  // its own writer: no wait
  EXPECT_EQ(lock.readers(), 1u);
  lock.unlock_read();
  lock.unlock_write();
  EXPECT_EQ(lock.owner, (uint64_t)GetCurrentThreadId());
  lock.unlock_write();
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.writer_count, 0u);
}

TEST(StripedRwLock, ReadersNeverSeeAHalfWrittenPair) {
  striped_rw_lock lock;
  volatile uint32_t first = 0;
  volatile uint32_t second = 0;
  fragile_counter writes;
  std::atomic<int> torn{0};
  constexpr int rounds = 5000;
  run_threads(5, [&](int index) {
    for (int i = 0; i < rounds; ++i) {
      if (index < 2) {
        striped_write_guard guard(lock);
        const uint32_t next = first + 1;
        first = next;
        // Holds the pair unequal for a while between the two stores, so a reader let in during a
        // write would likely count a torn pair. Threads 0 and 1 write and 2 to 4 read, hence 2 *
        // 5000 = 10000 writes.
        for (int spin = 0; spin < 8; ++spin) __asm__ volatile("pause" ::: "memory");
        second = next;
        writes.bump();
      } else {
        striped_read_guard guard(lock);
        if (first != second) ++torn;
      }
    }
  });
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(writes.value, (uint32_t)(2 * rounds));
  EXPECT_EQ(lock.readers(), 0u);
}

}  // namespace
