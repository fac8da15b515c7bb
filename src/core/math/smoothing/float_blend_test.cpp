/*
 * Checks blends by their current value after each step, for the four curves and for a duration of
 * 0.
 */
#include "core/math/smoothing/float_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FloatBlend, CurvesStepTowardsTheEndAndLandOnIt) {
  struct {
    uint32_t curve;
    float dt;
    // At half time ease_in has phase pi/4, giving 10 * (1 - 0.7071) = 2.929. The fifth linear
    // value steps a blend already finished, which must stay at 10.
    std::vector<float> values;  // current after each update
  } cases[] = {
      {float_blend::linear, 0.25f, {2.5f, 5.0f, 7.5f, 10.0f, 10.0f}},
      {float_blend::ease_out, 0.5f, {7.0710678f, 10.0f}},
      {float_blend::ease_in, 0.5f, {2.9289322f, 10.0f}},
      {float_blend::ease_in_out, 0.5f, {5.0f, 10.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    float_blend b;
    b.clear();
    b.start(0.0f, 10.0f, 1.0f, c.curve);
    EXPECT_FLOAT_EQ(b.current, 0.0f);
    for (float expected : c.values) {
      b.update(c.dt);
      EXPECT_NEAR(b.current, expected, 1e-4f);
    }
    EXPECT_FLOAT_EQ(b.remaining, 0.0f);
  }
}

TEST(FloatBlend, ANonPositiveDurationEndsAtOnce) {
  float_blend b;
  b.clear();
  b.start(2.0f, 6.0f, 0.0f, float_blend::ease_in_out);
  EXPECT_FLOAT_EQ(b.current, 6.0f);
  EXPECT_FLOAT_EQ(b.remaining, 0.0f);
  // With remaining at 0 the update returns before it reads the curve or phase.
  b.update(0.5f);
  EXPECT_FLOAT_EQ(b.current, 6.0f);
}

}  // namespace
