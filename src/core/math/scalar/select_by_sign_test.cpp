/*
 * Checks which answer the sign picks at both zeros, both infinities and NaN.
 */
#include "core/math/scalar/select_by_sign.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SelectBySign, NonNegativeGivesTheFirstAndEverythingElseTheSecond) {
  // -1e-30 shows that there is no tolerance around 0, and NaN of either sign fails x >= 0.
  const struct {
    float x;
    float expect;
  } cases[] = {
      {0.0f, 1.0f},
      {-0.0f, 1.0f},
      {3.5f, 1.0f},
      {std::numeric_limits<float>::infinity(), 1.0f},
      {-1e-30f, 2.0f},
      {-std::numeric_limits<float>::infinity(), 2.0f},
      {std::numeric_limits<float>::quiet_NaN(), 2.0f},
      {-std::numeric_limits<float>::quiet_NaN(), 2.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(select_by_sign(c.x, 1.0f, 2.0f), c.expect) << c.x;
}

}  // namespace
