/*
 * Checks the timer against a driven clock, so each expected value follows from the ticks the test
 * itself adds. The fixture switches driving on before a test and off after it, which keeps real
 * time out of the results and leaves other tests the normal clock.
 */
#include "core/time/hires_timer.h"

#include <gtest/gtest.h>

#include "common/game_clock.h"

namespace {

class HiresTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::game_clock_set_driven(true, 1000000); }
  void TearDown() override { platform::game_clock_set_driven(false); }
};

TEST_F(HiresTimerTest, TicksPerMillisecondComesFromTheCounterFrequency) {
  EXPECT_FLOAT_EQ(ticks_per_millisecond, platform::game_clock_frequency / 1000.0f);
}

TEST_F(HiresTimerTest, ElapsedSecondsFollowTheCounter) {
  hires_timer timer;
  EXPECT_EQ(timer.elapsed_seconds(), 0.0f);
  platform::game_clock_advance_ms(250);
  EXPECT_FLOAT_EQ(timer.elapsed_seconds(), 0.25f);
  platform::game_clock_advance_ms(1750);
  EXPECT_FLOAT_EQ(timer.elapsed_seconds_and_restart(), 2.0f);
  EXPECT_EQ(timer.elapsed_seconds(), 0.0f);
  // One tick is 1e-7 s at ten million ticks a second: 1 / 10000 / 1000.
  platform::game_clock_advance_ticks(1);
  EXPECT_FLOAT_EQ(timer.elapsed_seconds(), 1e-7f);
}

TEST_F(HiresTimerTest, RestartReturnsTheNewStart) {
  hires_timer timer;
  platform::game_clock_advance_ms(10);
  int64_t start = timer.restart();
  EXPECT_EQ(start, timer.start);
  EXPECT_EQ(start, hires_timer_now());
}

}  // namespace
