#include "core/locks/recursive_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks/locks_test_support.h"
#include "win32/win_kernel.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(RecursiveRwLock, WriterReentersWithoutWaitingForReaders) {
  recursive_rw_lock lock = {};
  lock.lock_write();
  EXPECT_EQ(lock.owner, (uint64_t)GetCurrentThreadId());
  // Readers that count themselves in do not hold back the owner's re-entry.
  lock.reader_count = 2;
  lock.lock_write();
  EXPECT_EQ(lock.writer_count, 2u);
  lock.reader_count = 0;
  lock.unlock_write();
  EXPECT_NE(lock.owner, 0u);
  lock.unlock_write();
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.writer_count, 0u);
}

TEST(RecursiveRwLock, WriterTakesOwnerThenWaitsForReadersToDrain) {
  recursive_rw_lock lock = {};
  lock.lock_read();
  EXPECT_EQ(lock.reader_count, 1u);
  EXPECT_EQ(lock.owner, 0u);  // the owner word is given back after counting in

  std::atomic<bool> writing{false};
  std::thread writer([&] {
    lock.lock_write();
    writing = true;
    lock.unlock_write();
  });
  // The writer owns the word but waits for our read to end.
  while (__atomic_load_n(&lock.owner, __ATOMIC_SEQ_CST) == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(writing.load());
  lock.unlock_read();
  writer.join();
  EXPECT_TRUE(writing.load());
  EXPECT_EQ(lock.owner, 0u);
}

TEST(RecursiveRwLock, ReadersNeverSeeAHalfWrittenPair) {
  recursive_rw_lock lock = {};
  volatile uint32_t first = 0;
  volatile uint32_t second = 0;
  fragile_counter writes;
  std::atomic<int> torn{0};
  constexpr int rounds = 5000;
  run_threads(4, [&](int index) {
    for (int i = 0; i < rounds; ++i) {
      if (index < 2) {
        lock.lock_write();
        uint32_t next = first + 1;
        first = next;
        for (int spin = 0; spin < 8; ++spin) __asm__ volatile("pause" ::: "memory");
        second = next;
        writes.bump();
        lock.unlock_write();
      } else {
        lock.lock_read();
        if (first != second) ++torn;
        lock.unlock_read();
      }
    }
  });
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(writes.value, (uint32_t)(2 * rounds));
  EXPECT_EQ(first, (uint32_t)(2 * rounds));
  EXPECT_EQ(lock.reader_count, 0u);
  EXPECT_EQ(lock.owner, 0u);
}

}  // namespace
