/*
 * Checks the fade timer by stepping it with hand-picked times: its defaults, a delayed ramp,
 * starts with no time left, a zero duration and a restart. Each test builds its own timers, so no
 * state passes between tests.
 */
#include "ui/widgets/decay_timer.h"

#include <gtest/gtest.h>

TEST(DecayTimerTest, DefaultsToAStoppedOneSecondTimer) {
  IGOGenericDecayTimer t;
  EXPECT_EQ(t.active, 0);
  EXPECT_TRUE(t.finished());
  EXPECT_FLOAT_EQ(t.duration, 1.0f);
  t.Update(0.5f);  // a stopped timer keeps its value
  EXPECT_FLOAT_EQ(t.value, 0.0f);
}

// (dt after the start, expected value, still active) for a 1 s ramp 0 -> 10
// started with a 0.5 s delay.
struct delay_step {
  float dt;
  float value;
  bool active;
};

TEST(DecayTimerTest, HoldsAtFromDuringTheDelayThenRampsToTo) {
  IGOGenericDecayTimer t;
  t.Start(0.0f, 10.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(t.value, 0.0f);
  EXPECT_FALSE(t.finished());
  // The steps add up, so their order matters: the third leaves 0.75 s of the 1 s ramp, giving 10 x
  // (1 - 0.75) = 2.5.
  const delay_step steps[] = {
      {0.25f, 0.0f, true},  // 1.25 left: still in the delay
      {0.25f, 0.0f, true},  // 1.0 left: the ramp starts
      {0.25f, 2.5f, true},  {0.5f, 7.5f, true},
      {0.5f, 10.0f, false},  // overshoot ends at `to`
      {0.5f, 10.0f, false},
  };
  for (const delay_step& s : steps) {
    t.Update(s.dt);
    EXPECT_NEAR(t.value, s.value, 1e-5f) << "remaining " << t.remaining;
    EXPECT_EQ(t.active != 0, s.active) << "remaining " << t.remaining;
  }
  EXPECT_FLOAT_EQ(t.remaining, 0.0f);
  EXPECT_TRUE(t.finished());
}

TEST(DecayTimerTest, NothingLeftToRunEndsAtOnce) {
  struct start_case {
    float duration;
    float delay;
  };
  // The last case has a positive ramp but 0.5 - 2.0 = -1.5 s in all, so Start itself runs the
  // update that ends it.
  for (start_case c : {start_case{0.0f, 0.0f}, start_case{-1.0f, 0.0f}, start_case{0.5f, -2.0f}}) {
    IGOGenericDecayTimer t;
    t.Start(3.0f, -4.0f, c.duration, c.delay);
    EXPECT_TRUE(t.finished()) << c.duration << " " << c.delay;
    EXPECT_FLOAT_EQ(t.value, -4.0f) << c.duration << " " << c.delay;
    EXPECT_FLOAT_EQ(t.remaining, 0.0f);
  }
}

TEST(DecayTimerTest, ZeroDurationWithADelayJumpsToToWhenTheDelayEnds) {
  IGOGenericDecayTimer t;
  t.Start(1.0f, 2.0f, 0.0f, 0.3f);
  t.Update(0.2f);
  EXPECT_FLOAT_EQ(t.value, 1.0f);
  EXPECT_FALSE(t.finished());
  // This step takes the remaining 0.1 s to -0.1 s; with no ramp to interpolate, the value goes
  // straight from 1 to 2.
  t.Update(0.2f);
  EXPECT_FLOAT_EQ(t.value, 2.0f);
  EXPECT_TRUE(t.finished());
}

TEST(DecayTimerTest, ARestartRunsFromTheNewEnds) {
  IGOGenericDecayTimer t;
  t.Start(0.0f, 1.0f, 1.0f);
  t.Update(0.5f);
  t.Start(1.0f, 0.0f, 2.0f);
  EXPECT_FLOAT_EQ(t.value, 1.0f);
  // Half of the new 2 s is left: 1 + (0 - 1) x 0.5 = 0.5.
  t.Update(1.0f);
  EXPECT_NEAR(t.value, 0.5f, 1e-6f);
}
