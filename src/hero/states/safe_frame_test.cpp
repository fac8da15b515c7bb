/*
 * Checks which forward is chosen for good, parallel, zero and NaN facings, then that a frame built
 * from a parallel facing still has unit axes and keeps its position.
 */
#include "hero/states/safe_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SafeFrame, AFacingAlongTheUpTakesTheCurrentForward) {
  const vector3d up(0, 1, 0);
  const vector3d current(0, 0, 1);
  // The 0.002 row has a cross product of length 0.002, squared 4e-6, just above the 1e-6 limit.
  // Straight down gives zero even though its length is 2.
  struct row {
    const char* name;
    vector3d facing;
    vector3d expected_forward;
  } rows[] = {
      {"a facing across the up is kept", {1, 0, 0}, {1, 0, 0}},
      {"straight up falls back", {0, 1, 0}, {0, 0, 1}},
      {"straight down falls back", {0, -2, 0}, {0, 0, 1}},
      {"zero falls back", {0, 0, 0}, {0, 0, 1}},
      {"just past the limit is kept", {0.002f, 1, 0}, {0.002f, 1, 0}},
      {"a NaN falls back", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 0, 1}},
  };
  for (const row& r : rows) {
    const vector3d f = safe_forward(r.facing, up, current);
    // Exact comparison holds because the result is a copy of one of the inputs, never a computed
    // vector.
    EXPECT_EQ(f.x, r.expected_forward.x) << r.name;
    EXPECT_EQ(f.y, r.expected_forward.y) << r.name;
    EXPECT_EQ(f.z, r.expected_forward.z) << r.name;
  }
  // Both parallel: the facing comes back for the caller's own rule.
  const vector3d f = safe_forward(up, up, up);
  EXPECT_EQ(f.y, 1.0f);
  EXPECT_TRUE(frame_is_degenerate(up, up));
}

TEST(SafeFrame, TheFrameIsOrthonormalWithThePositionInItsLastRow) {
  // The facing equals the up, so only the fallback can supply the side axis.
  const matrix4x4 m = safe_frame(vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(4, 5, 6));
  // Rows 0 to 2 are the axes; row 3 is the position and has no unit length.
  for (int r = 0; r < 3; ++r) {
    const float len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    EXPECT_NEAR(len, 1.0f, 1e-5f) << r;
    EXPECT_FALSE(std::isnan(len)) << r;
  }
  EXPECT_NEAR(m.m[2][0], 1.0f, 1e-5f);  // the fallback is the forward
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
  EXPECT_EQ(m.m[3][0], 4.0f);
  EXPECT_EQ(m.m[3][2], 6.0f);
}

}  // namespace
