// The world clock: what it starts with, how a frame advances it, and the
// dilation's reset.
#include "render/city/world_clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WorldClock, StartsUnscaledWithNoFrameAndAnIdleSlowDownRequest) {
  world_clock clock;
  EXPECT_EQ(clock.factor_a, 1.0f);
  EXPECT_EQ(clock.dilation, 1.0f);
  EXPECT_EQ(clock.factor_c, 1.0f);
  EXPECT_EQ(clock.factor_d, 1.0f);
  EXPECT_EQ(clock.owner_scale, 1.0f);
  EXPECT_EQ(clock.last_frame_time, -999.0f);
  EXPECT_EQ(clock.frame_count, 0u);
  EXPECT_EQ(clock.paused, 0);
  EXPECT_EQ(clock.slowdown_request.handle, 0u);
  EXPECT_EQ(clock.slowdown_request.kind, 6u);
  EXPECT_EQ(clock.slowdown_request.value, 0.5f);
}

// The scale is taken before the new owner factor is stored. Frame one therefore runs at 1 and adds
// 0.1, and frame two runs at 0.5 and adds 0.05, while real time gains 0.1 in both.
TEST(WorldClock, TheOwnersFactorScalesTheNextFrameNotTheOneItIsReadIn) {
  world_clock clock;
  clock.frame_advance(0.1f, 0.5f, false);
  EXPECT_FLOAT_EQ(clock.game_time, 0.1f);
  EXPECT_EQ(clock.owner_scale, 0.5f);
  EXPECT_EQ(clock.paused, 0);

  clock.frame_advance(0.1f, 0.5f, true);
  EXPECT_FLOAT_EQ(clock.game_time, 0.15f);
  EXPECT_FLOAT_EQ(clock.real_time, 0.2f);
  EXPECT_FLOAT_EQ(clock.time_since_reset, 0.2f);
  EXPECT_EQ(clock.last_frame_time, 0.1f);
  EXPECT_EQ(clock.frame_count, 2u);
  EXPECT_EQ(clock.paused, 1);

  // An owner that stops time still lets a hundredth through.
  clock.frame_advance(0.1f, 0.0f, false);
  // The frame before this one still ran at the stored 0.5 and added 0.05. Only this one sees the
  // 0, which is raised to 0.01, so a full second adds 0.01.
  clock.frame_advance(1.0f, 0.0f, false);
  EXPECT_FLOAT_EQ(clock.game_time, 0.15f + 0.05f + 0.01f);
  EXPECT_EQ(clock.paused, 0);
}

TEST(WorldClock, ResettingTheDilationUndoesTheSlowDown) {
  world_clock clock;
  clock.dilation = 0.3f;
  // Matches the dilation above: 1 - 0.3.
  clock.sound_slowdown = 0.7f;
  world_clock_reset_dilation(&clock);
  EXPECT_EQ(clock.dilation, 1.0f);
  EXPECT_EQ(clock.sound_slowdown, 0.0f);
  world_clock_reset_dilation(nullptr);  // no clock: nothing
}

}  // namespace

namespace {

TEST(WorldClock, AnyFactorAtZeroOrNotANumberStillLetsAHundredthThrough) {
  float world_clock::* const factors[] = {&world_clock::factor_a, &world_clock::dilation, &world_clock::factor_c,
                                          &world_clock::factor_d};
  // The value 0.005 is positive but under the floor, and a NaN fails every comparison, so both end
  // at 0.01. Two seconds then give 0.02 of game time.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.005f}) {
    for (float world_clock::* factor : factors) {
      // A fresh clock for each factor keeps the others at 1, so one bad factor alone must trigger
      // the floor.
      world_clock clock;
      clock.*factor = bad;
      clock.frame_advance(2.0f, 1.0f, false);
      EXPECT_FLOAT_EQ(clock.game_time, 0.02f) << bad;
      EXPECT_FLOAT_EQ(clock.real_time, 2.0f);
    }
  }
}

}  // namespace
