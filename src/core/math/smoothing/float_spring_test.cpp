#include "core/math/smoothing/float_spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A spring at rest at `value` with no snap pending.
float_spring settled(float value) {
  float_spring s;
  s.value = value;
  s.target = value;
  s.reset_pending = 0;
  return s;
}

TEST(FloatSpring, FirstUpdateSnapsToTheTarget) {
  float_spring s;
  EXPECT_FLOAT_EQ(s.update(0.1f, 5.0f), 5.0f);
  EXPECT_FLOAT_EQ(s.velocity, 0.0f);
  EXPECT_EQ(s.reset_pending, 0);
  s.value = 3.0f;
  s.stiffness = 2.0f;
  s.reset();
  EXPECT_EQ(s.reset_pending, 1);
  EXPECT_FLOAT_EQ(s.stiffness, 10.0f);
  EXPECT_FLOAT_EQ(s.advance(0.1f), 0.0f);  // reset also cleared the target
}

TEST(FloatSpring, OneStep) {
  struct {
    const char* name;
    float velocity, friction, dt;
    uint8_t no_overshoot;
    float value_after, velocity_after;
  } cases[] = {
      // 10 * 1 * 0.1 = 1 unit/s, so 0.1 units in the step.
      {"from rest", 0.0f, 0.0f, 0.1f, 1, 0.1f, 1.0f},
      // friction * dt >= 1 drops the old velocity before the spring acts.
      {"friction drops the old velocity", 5.0f, 20.0f, 0.1f, 1, 0.1f, 1.0f},
      // 20 + (10 - 20) * 0.1 = 19 would reach 1.9: stopped on 1 at (1 - 0) / 0.1.
      {"passing stops on the target", 20.0f, 0.0f, 0.1f, 1, 1.0f, 10.0f},
      {"passing without the guard", 20.0f, 0.0f, 0.1f, 0, 1.9f, 19.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float_spring s = settled(0.0f);
    s.velocity = c.velocity;
    s.friction = c.friction;
    s.no_overshoot = c.no_overshoot;
    EXPECT_NEAR(s.update(c.dt, 1.0f), c.value_after, 1e-5f);
    EXPECT_NEAR(s.velocity, c.velocity_after, 1e-4f);
  }
}

TEST(FloatSpring, AStepWithoutPositiveTimeChangesNothing) {
  for (float dt : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(dt);
    float_spring s = settled(0.0f);
    s.velocity = 3.0f;
    EXPECT_FLOAT_EQ(s.update(dt, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.value, 0.0f);
    EXPECT_FLOAT_EQ(s.velocity, 3.0f);
    EXPECT_FLOAT_EQ(s.target, 1.0f);  // the new target is kept for the next step
    float_spring fresh;
    fresh.update(dt, 4.0f);
    EXPECT_EQ(fresh.reset_pending, 1);  // the snap waits for a real step
    EXPECT_FLOAT_EQ(fresh.value, 0.0f);
  }
}

}  // namespace
