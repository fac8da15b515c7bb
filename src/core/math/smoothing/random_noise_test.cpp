#include "core/math/smoothing/random_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

random_noise_generator channel(float period, float previous, float next, float amplitude) {
  random_noise_generator c{};
  c.period = period;
  c.previous = previous;
  c.next = next;
  c.value = amplitude;
  c.active = 1;
  return c;
}

// Within a period the value runs linearly from the previous to the next one.
TEST(RandomNoise, SampleInterpolatesWithinThePeriod) {
  random_noise_generator c = channel(1.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(noise_sample(c, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(noise_sample(c, 0.5f), 0.75f);
  // Past the period the next value becomes the previous one and a new one
  // is drawn, within the amplitude.
  const float v = noise_sample(c, 0.5f);
  EXPECT_FLOAT_EQ(c.previous, 1.0f);
  EXPECT_FLOAT_EQ(c.time, 0.25f);
  EXPECT_LE(c.next, 1.0f);
  EXPECT_GE(c.next, -1.0f);
  EXPECT_FLOAT_EQ(v, 0.75f * 1.0f + 0.25f * c.next);
}

TEST(RandomNoise, StepOfMoreThanTwoPeriodsStartsAfresh) {
  random_noise_generator c = channel(1.0f, 0.0f, 0.5f, 1.0f);
  const float v = noise_sample(c, 2.5f);
  EXPECT_FLOAT_EQ(c.time, 0.0f);
  EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(RandomNoise, ShortPeriodsGiveFreshValuesAndInactiveChannelsZero) {
  random_noise_generator c = channel(1.0f / 30.0f, 0.0f, 0.0f, 2.0f);
  bool differs = false;
  float first = noise_sample(c, 0.016f);
  for (int i = 0; i < 8; ++i) {
    const float v = noise_sample(c, 0.016f);
    EXPECT_LE(v, 2.0f);
    EXPECT_GE(v, -2.0f);
    differs = differs || v != first;
  }
  EXPECT_TRUE(differs);
  EXPECT_FLOAT_EQ(c.time, 0.0f);  // the period never runs

  random_noise_generator off{};
  EXPECT_FLOAT_EQ(noise_sample(off, 1.0f), 0.0f);
  off.value = 5.0f;
  unit_noise_step(off, 1.0f);
  EXPECT_FLOAT_EQ(off.value, 0.0f);
}

// A period of 1/30 s or less, or one that is not finite, is white noise:
// every call draws a new value within the amplitude and the time into the
// period never runs; just above 1/30 s the channel interpolates again.
TEST(RandomNoise, PeriodsThatAreShortOrNotFiniteGiveWhiteNoise) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float period : {0.033333335f, 0.0f, -1.0f, inf, -inf, nan}) {
    SCOPED_TRACE(period);
    random_noise_generator c = channel(period, 0.25f, 0.25f, 2.0f);
    float first = noise_sample(c, 0.016f);
    bool differs = false;
    for (int i = 0; i < 8; ++i) {
      const float v = noise_sample(c, 0.016f);
      ASSERT_TRUE(std::isfinite(v));
      EXPECT_LE(v, 2.0f);
      EXPECT_GE(v, -2.0f);
      differs = differs || v != first;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(c.time, 0.0f);
    random_noise_generator u = channel(period, 0.25f, 0.25f, 0.0f);
    unit_noise_step(u, 0.016f);
    EXPECT_TRUE(std::isfinite(u.value));
  }
  random_noise_generator smooth = channel(0.034f, 0.25f, 0.25f, 2.0f);
  EXPECT_FLOAT_EQ(noise_sample(smooth, 0.016f), 0.25f);
}

TEST(RandomNoise, UnitNoiseStartsInItsPeriodAndStaysWithinOne) {
  random_noise_generator c{};
  unit_noise_start(c, 2.0f);
  EXPECT_EQ(c.active, 1);
  EXPECT_GE(c.time, 0.0f);
  EXPECT_LE(c.time, 2.0f);
  for (int i = 0; i < 50; ++i) {
    unit_noise_step(c, 0.3f);
    EXPECT_LE(c.value, 1.0f);
    EXPECT_GE(c.value, -1.0f);
  }
}

}  // namespace
