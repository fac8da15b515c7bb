#include "core/locks/recursive_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/jobs/job_checker.h"
#include "core/locks/locks_test_support.h"
#include "core/locks/striped_rw_lock.h"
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

// Each row mixes readers and writers; writers also re-enter and read inside
// their write. Inside the lock, writers see no one else, and readers see no
// writer but their own thread.
struct exclusion_row {
  int readers;
  int writers;
  int rounds;
};

TEST(RecursiveRwLock, ReadersAndWritersExcludeEachOtherUnderStress) {
  const exclusion_row rows[] = {{3, 1, 4000}, {1, 3, 3000}, {2, 2, 3000}, {6, 2, 1500}};
  for (const exclusion_row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.readers << " readers, " << row.writers << " writers");
    recursive_rw_lock lock = {};
    std::atomic<int> readers_inside{0};
    std::atomic<int> writers_inside{0};
    std::atomic<int> faults{0};
    std::atomic<int> reads{0};
    fragile_counter writes;
    run_threads(row.readers + row.writers, [&](int index) {
      bool writer = index < row.writers;
      for (int i = 0; i < row.rounds; ++i) {
        if (writer) {
          lock.lock_write();
          if (writers_inside.fetch_add(1) != 0 || readers_inside.load() != 0) ++faults;
          if ((i & 7) == 0) {
            // Re-entry and a read by the writer itself never wait.
            lock.lock_write();
            lock.lock_read();
            lock.unlock_read();
            lock.unlock_write();
          }
          writes.bump();
          if (readers_inside.load() != 0) ++faults;
          writers_inside.fetch_sub(1);
          lock.unlock_write();
        } else {
          lock.lock_read();
          readers_inside.fetch_add(1);
          if (writers_inside.load() != 0) ++faults;
          for (int spin = 0; spin < (i & 3) * 4; ++spin) __asm__ volatile("pause" ::: "memory");
          if (writers_inside.load() != 0) ++faults;
          readers_inside.fetch_sub(1);
          ++reads;
          lock.unlock_read();
        }
      }
    });
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(writes.value, (uint32_t)(row.writers * row.rounds));
    EXPECT_EQ(reads.load(), row.readers * row.rounds);
    EXPECT_EQ(lock.owner, 0u);
    EXPECT_EQ(lock.reader_count, 0u);
    EXPECT_EQ(lock.writer_count, 0u);
  }
}

TEST(RecursiveRwLock, AReaderThatMeetsAWriterWaitsOutsideTheCount) {
  recursive_rw_lock lock = {};
  lock.lock_write();
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    lock.lock_read();
    reading = true;
    lock.unlock_read();
  });
  // The reader may count itself in for a moment, but it backs out and waits
  // with the count at zero, so a writer's drain never waits on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(reading.load());
  EXPECT_EQ(__atomic_load_n(&lock.reader_count, __ATOMIC_SEQ_CST), 0u);
  lock.unlock_write();
  reader.join();
  EXPECT_TRUE(reading.load());
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.reader_count, 0u);
}

// Run under the thread checker too: a writer's section, a reader's on
// another thread after it, and the first thread's next writer's section
// after that, ordered by nothing but the lock (the test's own signal is
// hidden from the checker). The lock's words change hands through atomics
// alone, so it must tell the checker of the order itself.
template <class Lock>
void sections_cross_threads() {
  struct shared {
    Lock lock{};
    uint32_t data[16] = {};
  };
  auto owned = std::make_unique<shared>();  // the checker leaves the stack unchecked
  shared& s = *owned;
  std::atomic<int> stage{0};
  auto set_stage = [&](int value) {
    jq_checker::hide();
    stage.store(value);
    jq_checker::unhide();
  };
  auto wait_stage = [&](int value) {
    for (bool seen = false; !seen; std::this_thread::yield()) {
      jq_checker::hide();
      seen = stage.load() == value;
      jq_checker::unhide();
    }
  };
  uint32_t read_sum = 0;
  std::thread writer([&] {
    s.lock.lock_write();
    for (uint32_t i = 0; i < 16; ++i) s.data[i] = i + 1;
    s.lock.unlock_write();
    set_stage(1);
    wait_stage(2);
    s.lock.lock_write();
    for (uint32_t& d : s.data) d *= 2;
    s.lock.unlock_write();
  });
  wait_stage(1);
  s.lock.lock_read();
  for (uint32_t d : s.data) read_sum += d;
  s.lock.unlock_read();
  set_stage(2);
  writer.join();
  EXPECT_EQ(read_sum, 136u);
  EXPECT_EQ(s.data[15], 32u);
}

TEST(RwLocksThreaded, SectionsOnTwoThreadsAreOrderedByTheLockAlone) {
  sections_cross_threads<recursive_rw_lock>();
  sections_cross_threads<striped_rw_lock>();
}

}  // namespace
