#include "core/math/near_equal.h"

#include <gtest/gtest.h>

namespace {

// The tolerance bounds the distance over all four lanes, the bound itself
// included; one row out of tolerance makes the transforms differ.
TEST(NearEqual, TheDistanceOverFourLanesIsHeldToTheTolerance) {
  const vector4 a(1.0f, 2.0f, 3.0f, 1.0f);
  EXPECT_TRUE(vector4_near(a, vector4(1.0f, 2.0f, 3.0f, 1.0f), 0.0f));
  EXPECT_TRUE(vector4_near(a, vector4(1.0f, 2.0f, 3.0f, 1.5f), 0.5f));  // w counts
  EXPECT_FALSE(vector4_near(a, vector4(1.0f, 2.0f, 3.0f, 1.5f), 0.49f));
  // 0.3 and 0.4 apart: 0.5 in all.
  EXPECT_TRUE(vector4_near(a, vector4(1.3f, 2.4f, 3.0f, 1.0f), 0.5001f));
  EXPECT_FALSE(vector4_near(a, vector4(1.3f, 2.4f, 3.0f, 1.0f), 0.45f));

  matrix4x4 m, n;
  m.set_identity();
  n.set_identity();
  EXPECT_TRUE(matrix4x4_near(m, n, 0.0f));
  n.m[3][1] = 0.2f;  // only the position row moves
  EXPECT_TRUE(matrix4x4_near(m, n, 0.2f));
  EXPECT_FALSE(matrix4x4_near(m, n, 0.1f));
}

}  // namespace
