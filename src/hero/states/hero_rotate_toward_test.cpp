#include "hero/states/hero_state_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

namespace {

// The turn toward a direction takes the angle from a dot product that
// rounding can carry just past 1 or -1: it never turns by a NaN.
TEST(HeroRotateToward, TurningTowardANearlyEqualOrOppositeDirectionStaysFinite) {
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d from(0.0f, 0.0f, 1.0f);
  struct row {
    const char* what;
    vector3d to;
    float expected_z;
  };
  const row rows[] = {
      {"the same, a hair long", {0.0f, 0.0f, 1.0000002f}, 1.0f},
      {"opposite, a hair long", {0.0f, 0.0f, -1.0000002f}, std::cos(0.5f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const vector3d v = hero_state::rotate_toward(from, r.to, up, 0.5f);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(v.z, r.expected_z, 1e-3f);
  }
}


// Turning a direction about an axis answers the bits of the axis-angle
// matrix's full product, a -0 component (which the product's w lane turns
// into +0) included.
TEST(HeroRotateToward, TurningAboutAnAxisHasTheBitsOfTheMatrixProduct) {
  struct row {
    const char* what;
    vector3d v, axis;
    float angle;
  };
  const row rows[] = {
      // Each term of the x sum is -0: the matrix's first column is
      // positive, then negative twice.
      {"a zero direction with a negative zero", {-0.0f, 0.0f, 0.0f}, {0.0f, -0.6f, 0.8f}, 0.5f},
      {"a quarter turn about up", {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 1.5707964f},
      {"a small turn about a slanted axis", {0.6f, -0.48f, 0.64f}, {0.0f, 0.8f, 0.6f}, 0.0029088822f},
      {"a negative turn, past half a turn", {-0.28f, 0.96f, 0.0f}, {0.36f, 0.48f, -0.8f}, -3.9f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    matrix4x4 m;
    matrix4x4_from_axis_angle(m, r.axis, r.angle);
    const vector4 want = vector4_transform(vector4(r.v), m);
    const vector3d got = hero_state::rotate_about(r.v, r.axis, r.angle);
    const float want3[3] = {want.x, want.y, want.z};
    const float got3[3] = {got.x, got.y, got.z};
    EXPECT_EQ(std::memcmp(want3, got3, sizeof want3), 0)
        << got.x << " " << got.y << " " << got.z << " against " << want.x << " " << want.y << " " << want.z;
  }
}

}  // namespace
