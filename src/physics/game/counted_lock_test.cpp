/*
 * Compares the inner lock's count and owner with levels as levels are taken, released and
 * restored, so the two counters cannot drift apart unnoticed. One case mixes a direct entry with
 * counted ones, and another passes null and non-positive input.
 */
#include "physics/game/counted_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

bool owned_by_this_thread(const recursive_lock& lock) { return lock.owner == recursive_lock_thread_id(); }

TEST(CountedLock, AGuardGivesUpEveryCountedLevelAndTakesThemBack) {
  counted_recursive_lock lock{};
  counted_lock_take_levels(&lock, 2);
  ASSERT_EQ(lock.lock.count, 2u);
  ASSERT_EQ(lock.levels, 2);

  const counted_lock_guard guard = counted_lock_release_all(&lock);
  EXPECT_EQ(guard.levels, 3);  // the two held and the guard's own entry
  EXPECT_EQ(lock.lock.owner, 0u);
  EXPECT_EQ(lock.lock.count, 0u);
  EXPECT_EQ(lock.levels, 0);
  // Free for real: another thread can take it meanwhile.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    recursive_lock_enter(&lock.lock);
    taken = true;
    recursive_lock_release(&lock.lock);
  });
  // If the release left this thread as owner, the other thread would block in its enter and this
  // join would hang.
  other.join();
  EXPECT_TRUE(taken);

  // Takes 3 levels and then drops 1, so count and levels both go from 0 to 3 to 2, their values
  // before the release.
  counted_lock_restore(guard);
  EXPECT_TRUE(owned_by_this_thread(lock.lock));
  EXPECT_EQ(lock.lock.count, 2u);
  EXPECT_EQ(lock.levels, 2);
  counted_lock_release_one(&lock);
  counted_lock_release_one(&lock);
  EXPECT_EQ(lock.lock.owner, 0u);
  counted_lock_release_one(&lock);  // nothing counted: nothing happens
  EXPECT_EQ(lock.levels, 0);
}

TEST(CountedLock, LevelsTakenOutsideTheCountStayHeldThroughTheGuard) {
  counted_recursive_lock lock{};
  recursive_lock_enter(&lock.lock);  // a plain entry of the caller's
  counted_lock_take_levels(&lock, 1);
  // The count is 2 and levels is 1 here; the release enters once more (3 and 2), then drops 2,
  // which leaves a count of 1 and the owner in place.
  const counted_lock_guard guard = counted_lock_release_all(&lock);
  EXPECT_EQ(guard.levels, 2);
  EXPECT_TRUE(owned_by_this_thread(lock.lock));
  EXPECT_EQ(lock.lock.count, 1u);
  counted_lock_restore(guard);
  EXPECT_EQ(lock.lock.count, 2u);
  EXPECT_EQ(lock.levels, 1);
  counted_lock_release_one(&lock);
  // The plain entry needs the plain release: with levels at 0, counted_lock_release_one would
  // return without touching the lock.
  recursive_lock_release(&lock.lock);
  EXPECT_EQ(lock.lock.owner, 0u);
}

TEST(CountedLock, ANullLockAndNonPositiveCountsDoNothing) {
  const counted_lock_guard guard = counted_lock_release_all(nullptr);
  EXPECT_EQ(guard.lock, nullptr);
  EXPECT_EQ(guard.levels, 0);
  counted_lock_restore(guard);
  counted_lock_release_one(nullptr);

  counted_recursive_lock lock{};
  counted_lock_take_levels(&lock, 0);
  counted_lock_take_levels(&lock, -3);
  EXPECT_EQ(lock.lock.owner, 0u);
  EXPECT_EQ(lock.lock.count, 0u);
  EXPECT_EQ(lock.levels, 0);
}

}  // namespace
