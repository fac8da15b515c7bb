/*
 * Checks the blend at, between and beyond its snap thresholds, by exact equality because a snapped
 * end carries no rounding.
 */
#include "core/math/vector3d_lerp.h"

#include <gtest/gtest.h>

namespace {

TEST(Vector3dLerp, SnapsExactlyOntoItsEnds) {
  const vector3d a(0.1f, -3.0f, 7.0f), b(1.0f / 3.0f, 2.0f, -5.5f);
  const struct {
    float t;
    vector3d expected;
  } rows[] = {{0.0f, a},
              {0.00009f, a},
              {0.99995f, b},
              {1.5f, b},
              {0.5f, vector3d(a.x + (b.x - a.x) * 0.5f, -0.5f, 0.75f)}};
  for (const auto& r : rows) {
    // The 9s match no expected component, so an out left unwritten shows.
    vector3d out(9, 9, 9);
    EXPECT_EQ(&vector3d_lerp_snapped(out, a, b, r.t), &out);
    EXPECT_EQ(out.x, r.expected.x) << r.t;
    EXPECT_EQ(out.y, r.expected.y) << r.t;
    EXPECT_EQ(out.z, r.expected.z) << r.t;
  }
}

}  // namespace
