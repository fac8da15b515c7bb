#include "core/locks/shared_spin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/locks/locks_test_support.h"
#include "win32/win_kernel.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(SharedSpinLock, ExclusiveHoldersQueueAndLowBitsStayTheOwners) {
  shared_spin_lock lock = {0x1234, 5};
  lock.lock_exclusive();
  EXPECT_EQ(lock.lock_word, 0x10000005u);

  std::atomic<bool> second_in{false};
  std::thread other([&] {
    lock.lock_exclusive();
    second_in = true;
    EXPECT_EQ(lock.lock_word & 0x0FFFFFFFu, 5u);
    lock.unlock_exclusive();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(second_in.load());
  EXPECT_EQ(__atomic_load_n(&lock.lock_word, __ATOMIC_SEQ_CST) & 0x0FFFFFFFu, 5u);
  lock.unlock_exclusive();
  other.join();
  EXPECT_TRUE(second_in.load());
  EXPECT_EQ(lock.lock_word, 5u);
  EXPECT_EQ(lock.owner_word, 0x1234u);
}

TEST(SharedSpinLock, CountersInTheLowBitsRunBesideExclusiveHolders) {
  shared_spin_lock lock = {0, 0};
  fragile_counter guarded;
  constexpr int rounds = 20000;
  run_threads(4, [&](int index) {
    for (int i = 0; i < rounds; ++i) {
      if (index < 2) {
        lock.lock_exclusive();
        guarded.bump();
        lock.unlock_exclusive();
      } else {
        // A use count kept in the low bits, changed without waiting.
        InterlockedIncrement(&lock.lock_word);
        InterlockedDecrement(&lock.lock_word);
      }
    }
  });
  EXPECT_EQ(guarded.value, (uint32_t)(2 * rounds));
  EXPECT_EQ(lock.lock_word, 0u);
}

// Rounds of each thread in the threaded runs: RUVADE_STRESS_ROUNDS when set
// (the thread checker's run, many times slower, sets a few), else `normal`.
int stress_rounds(int normal) {
  const char* text = std::getenv("RUVADE_STRESS_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : normal;
}

// Sixteen threads after the lock at once, more than the holder's unit fits
// beside the other attempts in the top bits: still one holder at a time,
// and the low bits come back as they were.
TEST(SharedSpinLockThreaded, SixteenContendersNeverHoldItTogether) {
  shared_spin_lock lock = {0, 3};
  fragile_counter guarded;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  constexpr int threads = 16;
  const int rounds = stress_rounds(20000);
  run_threads(threads, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      lock.lock_exclusive();
      if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1, std::memory_order_relaxed);
      guarded.bump();
      inside.fetch_sub(1, std::memory_order_relaxed);
      lock.unlock_exclusive();
    }
  });
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(guarded.value, static_cast<uint32_t>(threads * rounds));
  EXPECT_EQ(lock.lock_word, 3u);
}

}  // namespace
