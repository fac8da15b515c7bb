/*
 * Runs the timer on the driven game clock instead of real time, so that tick counts are exact. The
 * fixture takes over the clock at zero; the first two tests advance it by chosen milliseconds and
 * compare against a starting count, because the count carries over from test to test. The last
 * test needs no running timer and checks the conversion to seconds.
 */
#include "render/ngl/frame/ngl_timer.h"

#include <gtest/gtest.h>

#include "common/game_clock.h"
#include "win32/kernel/winmm_control.h"

namespace {

struct ngl_timer_test : ::testing::Test {
  void SetUp() override { platform::game_clock_set_driven(true, 0); }
  void TearDown() override {
    // The timer goes while the clock is still driven, so it cannot tick on into the next test.
    ngl_timer_stop();
    platform::game_clock_set_driven(false);
  }
};

TEST_F(ngl_timer_test, counts_one_tick_per_17_ms_of_game_time_and_stamps_the_counter) {
  ASSERT_TRUE(ngl_timer_start());
  const uint32_t start = ngl_timer_ticks();
  platform::game_clock_advance_ms(16);
  EXPECT_EQ(ngl_timer_ticks(), start);
  platform::game_clock_advance_ms(1);
  EXPECT_EQ(ngl_timer_ticks(), start + 1);
  EXPECT_EQ(ngl_timer_last_tick_time(), 17 * 10000);  // the counter runs at 10 MHz
  // Ten more periods: 1 + 10 ticks, the last of them at 17 + 170 = 187 ms.
  platform::game_clock_advance_ms(170);
  EXPECT_EQ(ngl_timer_ticks(), start + 11);
  EXPECT_EQ(ngl_timer_last_tick_time(), 187 * 10000);
}

TEST_F(ngl_timer_test, a_restart_replaces_the_running_timer_and_a_stop_ends_the_ticks) {
  const size_t live_before = winmm_control_live_timers();
  ASSERT_TRUE(ngl_timer_start());
  ASSERT_TRUE(ngl_timer_start());
  EXPECT_EQ(winmm_control_live_timers(), live_before + 1);
  const uint32_t start = ngl_timer_ticks();
  // Two periods of 17 ms; a first timer left alive would make it four ticks.
  platform::game_clock_advance_ms(34);
  EXPECT_EQ(ngl_timer_ticks(), start + 2) << "one timer ticking, not two";
  ngl_timer_stop();
  EXPECT_FALSE(ngl_timer_running());
  EXPECT_EQ(winmm_control_live_timers(), live_before);
  platform::game_clock_advance_ms(1000);
  EXPECT_EQ(ngl_timer_ticks(), start + 2);
}

TEST_F(ngl_timer_test, scene_time_counts_sixtieths_or_fiftieths_of_a_second) {
  const struct {
    uint32_t ticks;
    bool fifty_hertz;
    float seconds;
  } cases[] = {
      {0, false, 0.0f},
      {60, false, 60 * 16.666666f / 1000.0f},
      {60, true, 1.2f},
      {50, true, 1.0f},
      {3600, false, 3600 * 16.666666f / 1000.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ngl_renderer_clock_seconds(c.ticks, c.fifty_hertz), c.seconds)
        << c.ticks << " ticks, fifty hertz " << c.fifty_hertz;
  }
  // The tick is a shade short of a sixtieth: an hour of ticks is not quite an hour.
  EXPECT_LT(ngl_renderer_clock_seconds(216000, false), 3600.0f);
}

}  // namespace
