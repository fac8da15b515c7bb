/*
 * Checks the recursive lock from one thread and from several: what the owner word and the depth
 * hold after each step, and who is kept out meanwhile. Each test but the last uses its own zeroed
 * lock, which is the free state. The last overwrites the global pair and relies on the init call
 * to free it again. Threads are joined before the closing checks, which therefore read the lock
 * without entering it.
 */
#include "core/locks/recursive_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks/locks_test_support.h"
#include "win32/win_kernel.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(RecursiveLock, EnterRecordsOwnerAndReleaseClearsIt) {
  recursive_lock lock = {};
  recursive_lock_enter(&lock);
  EXPECT_EQ(lock.owner, (uint64_t)GetCurrentThreadId());
  EXPECT_EQ(lock.count, 1u);
  recursive_lock_release(&lock);
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.count, 0u);
}

TEST(RecursiveLock, ThreeEntersNeedThreeLeavesBeforeAnotherThreadGetsIn) {
  recursive_lock lock = {};
  recursive_lock_enter(&lock);
  recursive_lock_enter(&lock);
  recursive_lock_enter(&lock);
  EXPECT_EQ(lock.count, 3u);

  std::atomic<bool> started{false};
  std::atomic<bool> inside{false};
  std::thread other([&] {
    started = true;
    recursive_lock_enter(&lock);
    inside = true;
    recursive_lock_release(&lock);
  });
  while (!started) std::this_thread::yield();

  recursive_lock_release(&lock);
  recursive_lock_release(&lock);
  // Two of three leaves done: the other thread must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(inside.load());
  // This thread still owns the lock, and the waiter writes the count only after taking the owner
  // word, so a plain read suffices.
  EXPECT_EQ(lock.count, 1u);

  recursive_lock_release(&lock);
  other.join();
  EXPECT_TRUE(inside.load());
  EXPECT_EQ(lock.owner, 0u);
}

TEST(RecursiveLock, GuardsKeepCountersWholeUnderContention) {
  recursive_lock lock = {};
  fragile_counter counter;
  constexpr int threads = 4;
  constexpr int rounds = 20000;
  run_threads(threads, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      recursive_lock_guard outer(&lock);
      counter.bump();
      // Destroyed before outer: the count goes 2, 1, 0, and the owner is cleared only at the last
      // step.
      recursive_lock_guard inner(&lock);  // re-entry inside the section
      counter.bump();
    }
  });
  // 4 * 20000 * 2 = 160000; an overlapped bump would lose an increment and leave less.
  EXPECT_EQ(counter.value, (uint32_t)(threads * rounds * 2));
  EXPECT_EQ(lock.owner, 0u);
  EXPECT_EQ(lock.count, 0u);
}

TEST(RecursiveLock, SpinWaitsUntilTheOwnerLeaves) {
  recursive_lock lock = {};
  recursive_lock_enter(&lock);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    uint32_t id = GetCurrentThreadId();
    recursive_lock_spin(&lock, id, 0);
    EXPECT_EQ(lock.owner, (uint64_t)id);
    taken = true;
    // The spin sets only the owner word. Without this the release would wrap the count from 0 to
    // 4294967295 and leave the owner set.
    lock.count = 1;
    recursive_lock_release(&lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(taken.load());
  recursive_lock_release(&lock);
  other.join();
  EXPECT_TRUE(taken.load());
}

// The id a thread takes the lock with is its own, on its first enter and
// after: each thread remembers its id for itself, never another's.
TEST(RecursiveLock, EachThreadTakesTheLockWithItsOwnId) {
  recursive_lock lock = {};
  recursive_lock_enter(&lock);  // the main thread's id is remembered first
  recursive_lock_release(&lock);
  constexpr int threads = 3;
  uint64_t seen[threads][2] = {};
  DWORD ids[threads] = {};
  run_threads(threads, [&](int t) {
    ids[t] = GetCurrentThreadId();
    for (int round = 0; round < 2; ++round) {
      // Round 0 looks the thread's id up, round 1 uses the remembered one.
      recursive_lock_guard held(&lock);
      seen[t][round] = lock.owner;
    }
  });
  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(seen[t][0], (uint64_t)ids[t]);
    EXPECT_EQ(seen[t][1], (uint64_t)ids[t]);
  }
  recursive_lock_enter(&lock);
  EXPECT_EQ(lock.owner, (uint64_t)GetCurrentThreadId());
  recursive_lock_release(&lock);
}

TEST(RecursiveLock, GlobalLocksInitZeroesBoth) {
  global_recursive_locks[0].owner = 77;
  global_recursive_locks[0].count = 2;
  global_recursive_locks[1].owner = 78;
  global_recursive_locks[1].count = 5;
  global_recursive_locks_init();
  for (const recursive_lock& lock : global_recursive_locks) {
    EXPECT_EQ(lock.owner, 0u);
    EXPECT_EQ(lock.count, 0u);
  }
}

}  // namespace
