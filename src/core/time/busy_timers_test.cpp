/*
 * Runs the timers on local objects with fixed starting values, so the shared instance and real
 * time play no part.
 */
#include "core/time/busy_timers.h"

#include <gtest/gtest.h>

namespace {

busy_timers fresh() { return busy_timers{{}, {0.3f, 2.0f, 0.0f, 1.0f}, -1, 0.0f, 0.0f}; }

TEST(BusyTimers, AdvanceLowersEachTimerAndStopsAtZero) {
  busy_timers t = fresh();
  t.advance(0.5f);
  EXPECT_EQ(t.read(0), 0.0f);  // 0.3 s advanced by 0.5 s reads 0, not -0.2
  EXPECT_FLOAT_EQ(t.read(1), 1.5f);
  EXPECT_EQ(t.read(2), 0.0f);
  EXPECT_FLOAT_EQ(t.read(3), 0.5f);
  t.advance(0.25f);
  EXPECT_FLOAT_EQ(t.elapsed, 0.75f);
  EXPECT_FLOAT_EQ(t.read(3), 0.25f);
}

TEST(BusyTimers, ClearingTheCurrentChannelForgetsIt) {
  busy_timers t = fresh();
  t.current_channel = 1;
  t.current_value = 2.0f;
  // Channel 3 is not the current one, so its clearing must leave the current channel alone.
  t.clear(3);
  EXPECT_EQ(t.read(3), 0.0f);
  EXPECT_EQ(t.current_channel, 1);
  t.clear(1);
  EXPECT_EQ(t.read(1), 0.0f);
  EXPECT_EQ(t.current_channel, -1);
  EXPECT_EQ(t.current_value, 0.0f);
  t.clear(4);  // no such channel
  t.clear(-1);
  // An owner of 0 shows that the calls above, early returns included, left the lock released.
  EXPECT_EQ(t.lock.owner, 0u);
}

}  // namespace
