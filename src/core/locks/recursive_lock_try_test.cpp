// Entering without waiting: a free lock is taken, the owner goes one deeper,
// another thread's lock gives false at once and is left as it was.

#include "core/locks/recursive_lock_try.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RecursiveLockTryEnter, TakesAFreeLockAndGoesDeeperForItsOwner) {
  recursive_lock lock{};
  ASSERT_TRUE(recursive_lock_try_enter(&lock));
  EXPECT_EQ(lock.count, 1u);
  recursive_lock_enter(&lock);
  ASSERT_TRUE(recursive_lock_try_enter(&lock)) << "held twice by this thread";
  EXPECT_EQ(lock.count, 3u);
  for (int i = 0; i < 3; ++i) recursive_lock_release(&lock);
  EXPECT_EQ(lock.owner, 0u);
}

TEST(RecursiveLockTryEnter, ALockAnotherThreadHoldsGivesFalseAtOnce) {
  recursive_lock lock{};
  std::atomic<int> step{0};
  std::thread holder([&] {
    recursive_lock_enter(&lock);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    recursive_lock_release(&lock);
    step = 3;
  });
  while (step.load() != 1) std::this_thread::yield();
  const uint64_t owner = lock.owner;
  EXPECT_FALSE(recursive_lock_try_enter(&lock));
  EXPECT_EQ(lock.owner, owner);
  EXPECT_EQ(lock.count, 1u);
  step = 2;
  while (step.load() != 3) std::this_thread::yield();
  holder.join();
  ASSERT_TRUE(recursive_lock_try_enter(&lock)) << "free again";
  EXPECT_EQ(lock.count, 1u);
  recursive_lock_release(&lock);
}

}  // namespace
