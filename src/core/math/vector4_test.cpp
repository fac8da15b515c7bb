/*
 * Checks the four-float vector, its cosine lanes and the plane helpers against values known from
 * geometry or from the C library. Algebra on small whole numbers is compared exactly, while
 * anything that passes through the cosine polynomial gets a tolerance. Functions that return their
 * out argument are also checked by address, so that a returned reference to something else would
 * fail. The plane tests build a plane and then measure points against it, which ties the two
 * helpers to one sign convention.
 */
#include "core/math/vector4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/scalar/fast_math.h"

namespace {

TEST(Vector4, FromVector3dIsADirection) {
  vector4 v(vector3d(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(v.w, 0.0f);
}

TEST(Vector4, NegateFlipsTheSignOfZero) {
  vector4 n = vector4_negate(vector4(0.0f, -0.0f, 2.0f, -3.0f));
  // Equality treats both zeros alike, so only signbit can see the flip.
  EXPECT_TRUE(std::signbit(n.x));
  EXPECT_FALSE(std::signbit(n.y));
  EXPECT_EQ(n.z, -2.0f);
  EXPECT_EQ(n.w, 3.0f);
}

TEST(Vector4, SubtractAndDots) {
  vector4 d = vector4_subtract(vector4(5, 6, 7, 8), vector4(1, 2, 3, 4));
  EXPECT_EQ(d.x, 4.0f);
  EXPECT_EQ(d.w, 4.0f);
  // 4 + 10 + 18 = 32; had w counted, the two 100s would have added 10000.
  vector4 a(1, 2, 3, 100), b(4, 5, 6, 100);
  EXPECT_EQ(vector4_dot3(a, b), 32.0f);
  EXPECT_EQ(vector4_dot3_w0(a, b), 32.0f);
  // Infinity times 0 is NaN, and that NaN carries into the sum.
  EXPECT_TRUE(std::isnan(vector4_dot3_w0(vector4(1, 2, 3, INFINITY), b)));
}

TEST(Vector4, Normalize3) {
  // The w of 5 must neither count towards the length nor survive into the result.
  vector4 zero = vector4_normalize3(vector4(0, 0, 0, 5));
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  EXPECT_EQ(zero.w, 0.0f);
  vector4 unit = vector4_normalize3(vector4(3, 0, 4, 1));
  EXPECT_EQ(unit.x, 0.6f);
  EXPECT_EQ(unit.y, 0.0f);
  EXPECT_EQ(unit.z, 0.8f);
  EXPECT_EQ(unit.w, 0.0f);
}

TEST(Vector4, Ceil) {
  vector4 out;
  vector4& r = vector4_ceil(out, vector4(-1.5f, 1.2f, 2.0f, -0.2f));
  EXPECT_EQ(&r, &out);
  // Rounding goes towards positive infinity, not away from zero, so -1.5 becomes -1.
  EXPECT_EQ(out.x, -1.0f);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(out.z, 2.0f);
  // This passes for a zero of either sign, since the two compare equal.
  EXPECT_EQ(out.w, -0.0f);
}

TEST(Vector4, CosineLanes) {
  // u = 0, 0.5 and 1/6 of a turn.
  const float s = inverse_two_pi;
  // For pi / 3, u = 1/6 folds to y = 1/3 - 1/4 = 1/12, and sin(2 pi / 12) = 0.5. The negative
  // angle gives the same because the lane takes the absolute value.
  vector4 c = vector4_cos(vector4(0.0f, pi, pi / 3.0f, -pi / 3.0f), vector4(s, s, s, s));
  EXPECT_NEAR(c.x, 1.0f, 2e-7);
  EXPECT_NEAR(c.y, -1.0f, 2e-7);
  EXPECT_NEAR(c.z, 0.5f, 2e-7);
  EXPECT_NEAR(c.w, 0.5f, 2e-7);
  // Each lane has its own scale: a scale of 1 reads the angle in turns.
  vector4 turns = vector4_cos(vector4(0.25f, 0.5f, 1.0f, 0.125f), vector4(1, 1, 1, 1));
  // A quarter turn gives 0, a half -1, a whole turn wraps round to 1, and an eighth gives the root
  // of one half.
  EXPECT_NEAR(turns.x, 0.0f, 1e-6);
  EXPECT_NEAR(turns.y, -1.0f, 1e-6);
  EXPECT_NEAR(turns.z, 1.0f, 1e-6);
  EXPECT_NEAR(turns.w, std::sqrt(0.5f), 1e-6);
}

// The sine comes from the first lane shifted by 3 pi / 2, the cosines from
// the other three as given.
TEST(Vector4, SinCosLanes) {
  const float angles[] = {0.0f, 0.5f, -1.2f, 3.0f};
  for (float a : angles) {
    vector4 out;
    // The third lane gets -a yet is held to cos(a), as cosine is even; the fourth gets a different
    // angle, so a mixed-up lane shows.
    EXPECT_EQ(&vector4_sin_cos(out, vector4(a, a, -a, a + 1.0f)), &out);
    EXPECT_NEAR(out.x, std::sin(a), 2e-5) << a;
    EXPECT_NEAR(out.y, std::cos(a), 2e-5) << a;
    EXPECT_NEAR(out.z, std::cos(a), 2e-5) << a;
    EXPECT_NEAR(out.w, std::cos(a + 1.0f), 2e-5) << a;
  }
}

// Azimuth about y from the x axis towards z, elevation up towards y; the
// horizon's reference direction (125 degrees, level) among them.
TEST(Vector4, DirectionFromAzimuthAndElevation) {
  // The last row turns both ways at once: azimuth -45 and elevation 30 degrees give x = 0.8660 x
  // 0.7071 = 0.6124, y = 0.5, and z as x with its sign turned.
  const struct {
    float azimuth, elevation;
    vector4 expected;
  } rows[] = {
      {2.1816616f, 0.0f, vector4(-0.5735765f, 0.0f, 0.8191520f, 0.0f)},
      {0.0f, 0.0f, vector4(1.0f, 0.0f, 0.0f, 0.0f)},
      {1.5707964f, 0.0f, vector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {0.0f, 1.5707964f, vector4(0.0f, 1.0f, 0.0f, 0.0f)},
      {-0.7853982f, 0.5235988f, vector4(0.6123724f, 0.5f, -0.6123724f, 0.0f)},
  };
  for (const auto& r : rows) {
    vector4 out(9, 9, 9, 9);
    EXPECT_EQ(&direction_from_angles(out, r.azimuth, r.elevation), &out);
    EXPECT_NEAR(out.x, r.expected.x, 2e-5) << r.azimuth << " " << r.elevation;
    EXPECT_NEAR(out.y, r.expected.y, 2e-5) << r.azimuth << " " << r.elevation;
    EXPECT_NEAR(out.z, r.expected.z, 2e-5) << r.azimuth << " " << r.elevation;
    // w is written as a constant and not computed, so it is compared exactly.
    EXPECT_EQ(out.w, 0.0f);
  }
}

// Up is y above 0.7; level is y within [-0.7, 0.7], its ends included.
TEST(Vector3dDirections, PointsUpAndIsLevelByTheirBounds) {
  // A y of -0.71 is neither up nor level, so the two answers are not opposites of each other.
  const struct {
    float y;
    bool up;
    bool level;
  } cases[] = {{0.71f, true, false}, {0.7f, false, true}, {0.0f, false, true}, {-0.7f, false, true},
               {-0.71f, false, false}, {1.0f, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(vector3d_points_up(vector3d(0.0f, c.y, 0.0f)), c.up) << c.y;
    EXPECT_EQ(vector3d_is_level(vector3d(0.0f, c.y, 0.0f)), c.level) << c.y;
  }
}

TEST(Vector4, PlaneSignedDistance) {
  vector4 plane(0, 1, 0, -2);  // y = 2
  // The distance is signed: 3 - 2 = 1 above the plane, 0 - 2 = -2 below it.
  EXPECT_EQ(plane_signed_distance(plane, vector3d(5, 3, 1)), 1.0f);
  EXPECT_EQ(plane_signed_distance(plane, vector3d(5, 0, 1)), -2.0f);
}

}  // namespace

namespace {

TEST(PlaneFromPointNormal, TheNormalIsMadeUnitAndThePointLiesOnThePlane) {
  // In the fourth row the normal (3, 0, 4) has length 5, so the unit normal is (0.6, 0, 0.8) and d
  // = -(1.8 + 3.2) = -5.
  const struct {
    vector3d point, normal;
    vector4 expected;
  } cases[] = {
      {{0, 0, 10}, {0, 0, -1}, {0, 0, -1, 10}},   // a far plane
      {{0, 0, 0.5f}, {0, 0, 1}, {0, 0, 1, -0.5f}},  // a near plane
      {{1, 2, 3}, {0, 4, 0}, {0, 1, 0, -2}},       // a long normal: d from the unit one
      {{3, 0, 4}, {3, 0, 4}, {0.6f, 0, 0.8f, -5}},
      {{1, 1, 1}, {0, 0, 0}, {0, 0, 0, 0}},        // nothing to face: the zero plane
  };
  for (const auto& c : cases) {
    vector4 plane;
    EXPECT_EQ(&plane_from_point_normal(plane, c.point, c.normal), &plane);
    EXPECT_NEAR(plane.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(plane.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(plane.z, c.expected.z, 1e-6f);
    EXPECT_NEAR(plane.w, c.expected.w, 1e-6f);
    // The zero plane measures 0 from every finite point, so the check would prove nothing there.
    if (c.normal.length_squared() > 0.0f) {
      EXPECT_NEAR(plane_signed_distance(plane, c.point), 0.0f, 1e-6f);
    }
  }
  // In front is the side the normal points to.
  vector4 plane;
  plane_from_point_normal(plane, vector3d(0, 2, 0), vector3d(0, 5, 0));
  // The plane is y = 2 although the normal was 5 long, so these points lie 1 in front and 1
  // behind.
  EXPECT_GT(plane_signed_distance(plane, vector3d(0, 3, 0)), 0.0f);
  EXPECT_LT(plane_signed_distance(plane, vector3d(0, 1, 0)), 0.0f);
}

}  // namespace

namespace {

TEST(Vector4Equal, AllFourComponentsAndNaNIsNeverEqual) {
  const float nan = std::nanf("");
  EXPECT_TRUE(vector4_equal(vector4(1, 2, 3, 4), vector4(1, 2, 3, 4)));
  // Components are compared by value and not by bits, so zeros of opposite sign match.
  EXPECT_TRUE(vector4_equal(vector4(0.0f, 0, 0, 0), vector4(-0.0f, 0, 0, 0)));
  EXPECT_FALSE(vector4_equal(vector4(1, 2, 3, 4), vector4(1, 2, 3, 5)));  // w counts
  EXPECT_FALSE(vector4_equal(vector4(nan, 2, 3, 4), vector4(nan, 2, 3, 4)));
}

}  // namespace
