/*
 * Checks the recursive spin lock on one thread and under contention: ownership is recorded in
 * whichever word the owner address points to, and nested enters need as many leaves before that
 * word clears. Two of the tests share the process-wide instance, so each has to leave it free for
 * the next.
 */
#include "core/locks/spin_recursive_lock.h"

#include <gtest/gtest.h>

#include "core/locks/locks_test_support.h"
#include "win32/win_kernel.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(SpinRecursiveLock, GlobalInstanceLocksItsOwnOwnerWord) {
  EXPECT_EQ(global_spin_lock.owner_address, &global_spin_lock.owner);
  global_spin_lock_enter();
  global_spin_lock_enter();
  EXPECT_EQ(global_spin_lock.owner, (uint64_t)GetCurrentThreadId());
  EXPECT_EQ(global_spin_lock.count, 2u);
  global_spin_lock_leave();
  EXPECT_EQ(global_spin_lock.count, 1u);
  EXPECT_NE(global_spin_lock.owner, 0u);
  global_spin_lock_leave();
  EXPECT_EQ(global_spin_lock.owner, 0u);
}

TEST(SpinRecursiveLock, OwnerWordMayLiveElsewhere) {
  uint64_t external = 0;
  spin_recursive_lock lock = {0, 0, &external};
  lock.enter();
  EXPECT_EQ(external, (uint64_t)GetCurrentThreadId());
  EXPECT_EQ(lock.owner, 0u);
  lock.leave();
  EXPECT_EQ(external, 0u);
}

TEST(SpinRecursiveLock, KeepsCountersWholeUnderContention) {
  fragile_counter counter;
  constexpr int threads = 4;
  constexpr int rounds = 20000;
  run_threads(threads, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      global_spin_lock_enter();
      counter.bump();
      // Entered again while already held, so each round bumps once at depth 1 and once at depth 2:
      // 4 * 20000 * 2 = 160000 bumps in all.
      global_spin_lock_enter();
      counter.bump();
      global_spin_lock_leave();
      global_spin_lock_leave();
    }
  });
  EXPECT_EQ(counter.value, (uint32_t)(threads * rounds * 2));
  EXPECT_EQ(global_spin_lock.owner, 0u);
}

}  // namespace
