#include "app/world_frame/world_frame_step_times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A step's time runs from the last stamp or restart; what happens between a
// stamp and the next restart (the observers at a point) is nobody's.
TEST(WorldFrameStepTimes, EachStepTimesTheSpanFromTheLastStampAndObserversAreLeftOut) {
  world_frame_step_times_enable(true);
  world_frame_step_times_restart();
  wait_ms(5);
  world_frame_step_time_end(7);
  wait_ms(20);  // an observer at the point after step 8's start would be here
  world_frame_step_times_restart();
  world_frame_step_time_end(8);
  world_frame_step_time_end(world_frame_step_count);  // past the last: ignored
  const double* s = world_frame_step_seconds();
  EXPECT_GE(s[7], 0.004);
  EXPECT_LT(s[8], 0.004);
  EXPECT_EQ(s[0], 0.0);
  world_frame_step_times_clear();
  EXPECT_EQ(world_frame_step_seconds()[7], 0.0);
  world_frame_step_times_enable(false);
}

TEST(WorldFrameStepTimes, OffTheyRecordNothing) {
  world_frame_step_times_enable(false);
  world_frame_step_times_restart();
  wait_ms(2);
  world_frame_step_time_end(3);
  EXPECT_EQ(world_frame_step_seconds()[3], 0.0);
  EXPECT_FALSE(world_frame_step_times_enabled());
}

TEST(WorldFrameStepTimes, EveryStepHasANameAndNoneLiesPastTheLast) {
  for (uint32_t i = 0; i < world_frame_step_count; ++i) EXPECT_GT(std::strlen(world_frame_step_name(i)), 0u) << i;
  EXPECT_STREQ(world_frame_step_name(27), "physics");
  EXPECT_STREQ(world_frame_step_name(world_frame_step_count), "");
}

}  // namespace
