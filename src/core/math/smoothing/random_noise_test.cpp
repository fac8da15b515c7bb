#include "core/math/smoothing/random_noise.h"

#include <gtest/gtest.h>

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
