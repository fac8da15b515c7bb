#include "core/math/scalar/random.h"

#include <gtest/gtest.h>
#include "fixtures/support/debug_capture.h"
#include <cstdint>

#include "crt/crt.h"

namespace {

TEST(Random, FollowsTheRunTimeGenerator) {
  // The run time's first draws after srand(1) are 41, 18467, 6334.
  constexpr float unit = 3.0518509447574615e-5f;
  srand(1);
  EXPECT_EQ(random_float(2.0f), 41.0f * unit * 2.0f);
  EXPECT_EQ(random_range(10.0f, 20.0f), 10.0f + 10.0f * (18467.0f * unit));
  EXPECT_EQ(random_float(1.0f), 6334.0f * unit);
}

// The unit draw is rand() / 32767 as a float: 1.0 itself is reached. The
// seed puts the generator's state at 0x7FFF0000, whose draw is 32767.
TEST(Random, UnitDrawReachesOne) {
  srand(0xF01BF641u);
  EXPECT_EQ(random_unit_float(), 1.0f);
  srand(1);
  EXPECT_EQ(random_unit_float(), 41.0f * 3.0518509447574615e-5f);
}

TEST(Random, StaysInRange) {
  srand(7);
  for (int i = 0; i < 2000; ++i) {
    float f = random_float(5.0f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 5.0f);
    float r = random_range(-2.0f, 3.0f);
    EXPECT_GE(r, -2.0f);
    EXPECT_LE(r, 3.0f);
  }
}

TEST(Random, IntegersAreTheDrawModTheSpanAboveLow) {
  // 41, 18467, 6334 after srand(1).
  srand(1);
  EXPECT_EQ(random_int(10, 20), 10 + 41 % 10);
  EXPECT_EQ(random_int(-5, 2), -5 + 18467 % 7);
  EXPECT_EQ(random_int(INT32_MIN, INT32_MAX), INT32_MIN + 6334) << "the widest span does not overflow";
}

TEST(Random, AnEmptyRangeAnswersLowAndDrawsNothing) {
  const struct {
    int32_t low, high;
  } cases[] = {{3, 3}, {5, 2}, {0, INT32_MIN}};
  for (const auto& c : cases) {
    srand(1);
    debug_capture capture;
    EXPECT_EQ(random_int(c.low, c.high), c.low) << c.low << " " << c.high;
    EXPECT_NE(capture.count(), 0u);
    EXPECT_EQ(rand(), 41) << "the generator was not drawn";
  }
}

}  // namespace
