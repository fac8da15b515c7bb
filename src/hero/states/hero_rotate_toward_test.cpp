#include "hero/states/hero_state_support.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
