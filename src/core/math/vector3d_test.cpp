/*
 * Checks the vector3d helpers on small vectors whose results can be worked out by hand, and on the
 * inputs where a helper has to choose: zero length, NaN, or a value right on a threshold. Exact
 * equality is used where the expected float is known to the bit, a tolerance where roots, angles
 * or products may round. Tables carry the cases that differ only in their numbers. Each test
 * builds its own vectors, so the order of the tests does not matter.
 */
#include "core/math/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(Vector3d, Lengths) {
  vector3d v(3, 4, 12);
  // 9 + 16 + 144 = 169, the square of 13, and whole numbers this small are exact in float.
  EXPECT_EQ(v.length_squared(), 169.0f);
  EXPECT_EQ(vector3d_length_squared(v), 169.0f);
  EXPECT_EQ(v.length(), 13.0f);
  EXPECT_EQ(v.norm(), 13.0f);
  EXPECT_EQ(vector3d(3, 100, 4).length_xz(), 5.0f);  // the height does not count
  v.set_zero();
  EXPECT_EQ(v.length(), 0.0f);
}

TEST(Vector3d, NormalizeAndSetLength) {
  vector3d v(3, 0, 4);
  v.normalize();
  EXPECT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.z, 0.8f);
  vector3d zero(0, 0, 0);
  zero.normalize();
  // Dividing by the zero length would leave NaN here, and NaN fails any equality check.
  EXPECT_EQ(zero.length(), 0.0f);
  vector3d w(0, 3, 4);
  // (0, 3, 4) has length 5, so asking for 10 doubles each component.
  vector3d_set_length(w, 10.0f);
  EXPECT_FLOAT_EQ(w.y, 6.0f);
  EXPECT_FLOAT_EQ(w.z, 8.0f);
  // A zero vector has no direction to stretch along, so it stays zero whatever length is asked
  // for.
  vector3d_set_length(zero, 10.0f);
  EXPECT_EQ(zero.length(), 0.0f);
}

// The three direction helpers agree on an ordinary vector and part ways on
// the short ones: a vector whose square underflows, one below the caller's
// threshold, and one with a NaN.
TEST(Vector3d, UnitVariantsDifferOnlyForVectorsWithoutADirection) {
  const float nan = std::nanf("");
  const float tiny = 1e-30f;  // squares to zero
  struct row {
    vector3d v;
    float min_length_squared;
    vector3d unit, or_zero, or_self;
  };
  // In the last row 0.001 squares to about 1e-6: above zero, so a direction exists, but below that
  // row's threshold of 1e-4.
  const row rows[] = {
      {{3, 0, 4}, 1e-8f, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{tiny, 0, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}, {tiny, 0, 0}},
      // Above zero but not above the threshold: only or_zero gives up.
      {{0, 0.001f, 0}, 1e-4f, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.v.x << ", " << r.v.y << ", " << r.v.z);
    // got and want must list the helpers in the same order, since a failure prints only the index:
    // 0 for unit, 1 for or_zero, 2 for or_self.
    const vector3d got[] = {vector3d_unit(r.v), vector3d_unit_or_zero(r.v, r.min_length_squared),
                            vector3d_unit_or_self(r.v)};
    const vector3d want[] = {r.unit, r.or_zero, r.or_self};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
      EXPECT_FLOAT_EQ(got[i].z, want[i].z) << i;
    }
  }
  // The y of 1 tells the outcomes apart: 0 means the helper gave up and returned zero, 1 means the
  // vector came back as it was, NaN included.
  const vector3d with_nan(nan, 1, 0);
  EXPECT_EQ(vector3d_unit(with_nan).y, 0.0f);
  EXPECT_EQ(vector3d_unit_or_zero(with_nan, 0.0f).y, 0.0f);
  EXPECT_EQ(vector3d_unit_or_self(with_nan).y, 1.0f);
  EXPECT_TRUE(std::isnan(vector3d_unit_or_self(with_nan).x));
}

TEST(Vector3d, Within) {
  vector3d a(0, 0, 0), b(3, 4, 0);
  // The points are 5 apart (9 + 16 = 25), so the bound itself counts as within.
  EXPECT_TRUE(vector3d_within(a, b, 5.0f));   // on the boundary
  EXPECT_FALSE(vector3d_within(a, b, 4.999f));
  EXPECT_TRUE(vector3d_within(a, a, 0.0f));
}

TEST(Vector3d, Comparisons) {
  vector3d a(1, 2, 3);
  EXPECT_FALSE(vector3d_not_equal(a, vector3d(1, 2, 3)));
  EXPECT_TRUE(vector3d_not_equal(a, vector3d(1, 2, 3.5f)));
  vector3d n(NAN, 2, 3);
  // NaN is unequal even to itself, so a vector that holds one differs from its own copy.
  EXPECT_TRUE(vector3d_not_equal(n, n));
  // Neither length nor sense matters: the second vector is twice as long and points the opposite
  // way.
  EXPECT_TRUE(vector3d_nearly_parallel(vector3d(1, 0, 0), vector3d(-2, 0, 0), 1e-6f));
  EXPECT_FALSE(vector3d_nearly_parallel(vector3d(1, 0, 0), vector3d(0, 1, 0), 1e-6f));
}

TEST(Vector3d, ThresholdTests) {
  // 0.7 as a float is 0.699999988; a dot of exactly that passes.
  EXPECT_TRUE(vector3d_dot_at_least_07(vector3d(0.7f, 0, 0), vector3d(1, 0, 0)));
  // nextafter gives the neighbouring float below 0.7f, the smallest step that can tell "at least"
  // from "above".
  EXPECT_FALSE(vector3d_dot_at_least_07(vector3d(std::nextafter(0.7f, 0.0f), 0, 0), vector3d(1, 0, 0)));
  EXPECT_TRUE(vector3d_points_down(vector3d(0, -0.71f, 0)));
  // The bound is strict on this side: a y of exactly -0.7 does not yet point down.
  EXPECT_FALSE(vector3d_points_down(vector3d(0, -0.7f, 0)));
  EXPECT_FALSE(vector3d_points_down(vector3d(0, 0.9f, 0)));
  // A floor's normal rises above 0.7; a slope of exactly 0.7 is none.
  EXPECT_TRUE(normal_is_floor(vector3d(0, std::nextafter(0.7f, 1.0f), 0)));
  EXPECT_FALSE(normal_is_floor(vector3d(0, 0.7f, 0)));
  EXPECT_FALSE(normal_is_floor(vector3d(0, -1.0f, 0)));
}

TEST(Vector3d, AngleBetween) {
  // An angle with a zero vector is undefined; the helper answers 0 whichever argument is the zero
  // one.
  EXPECT_EQ(vector3d_angle_between(vector3d(0, 0, 0), vector3d(1, 0, 0)), 0.0f);
  EXPECT_EQ(vector3d_angle_between(vector3d(1, 0, 0), vector3d(0, 0, 0)), 0.0f);
  EXPECT_NEAR(vector3d_angle_between(vector3d(1, 0, 0), vector3d(0, 2, 0)), 1.5707963f, 1e-6);
  EXPECT_NEAR(vector3d_angle_between(vector3d(1, 0, 0), vector3d(1, 1, 0)), 0.7853982f, 1e-4);
  EXPECT_NEAR(vector3d_angle_between(vector3d(1, 0, 0), vector3d(-1, 0, 0)), 3.1415927f, 1e-5);
}

}  // namespace

namespace {

TEST(TripleCross, IsThePartAcrossBTimesItsSquaredLength) {
  vector3d out;
  triple_cross(out, vector3d(1, 2, 3), vector3d(0, 2, 0));
  EXPECT_FLOAT_EQ(out.x, 4.0f);  // (1, 0, 3) times |b|^2 = 4
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  EXPECT_FLOAT_EQ(out.z, 12.0f);
  vector3d a(1, 2, 3);
  // With b of length 1 the scale is 1, so only the z part along b goes: (1, 2, 3) becomes (1, 2,
  // 0).
  triple_cross(a, a, vector3d(0, 0, 1));  // out may alias an argument
  EXPECT_FLOAT_EQ(a.x, 1.0f);
  EXPECT_FLOAT_EQ(a.y, 2.0f);
  EXPECT_FLOAT_EQ(a.z, 0.0f);
}

TEST(SignedAngleAboutAxis, SignFollowsTheAxisAndAZeroAxisGivesTheUnsignedAngle) {
  const float q = 1.5707964f;
  // The sign is that of (a x b) . axis. In the first row (1, 0, 0) x (0, 0, -1) = (0, 1, 0), which
  // runs along the axis and gives +q; turning the axis round gives -q. In the row with heights 5
  // and -3, dropping y leaves (1, 0, 0) and (0, 0, -2), again a quarter turn.
  struct row {
    vector3d a, b, axis;
    float angle;
  } rows[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, q},
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}, -q},
      {{1, 0, 0}, {0, 0, -1}, {0, 0, 0}, q},
      {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}, q},       // never negative without an axis
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, -q},
      {{1, 5, 0}, {0, -3, -2}, {0, 1, 0}, q},     // only the parts across the axis count
      {{2, 0, 0}, {-1, 0, 0}, {0, 0, 1}, 3.1415927f},
      {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0f},
      {{1, 0, 0}, {1, 1, 0}, {0, 0.005f, 0}, 0.7853982f},  // |axis|^2 below 0.0001: unsigned
  };
  for (const row& r : rows) EXPECT_NEAR(signed_angle_about_axis(r.a, r.b, r.axis), r.angle, 1e-5f);
}

}  // namespace

TEST(Vector3dPerpendicular, IsAUnitVectorAtRightAnglesAndZeroGivesX) {
  // All three coordinate axes are represented, because crossing with one fixed axis would give
  // zero for a vector that lies along it.
  const vector3d cases[] = {{0, 1, 0}, {0, 0, 3}, {2, 0, 0}, {1, 1, 1}, {-0.3f, 5, 0.01f}};
  for (const vector3d& v : cases) {
    const vector3d p = vector3d_perpendicular(v);
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f);
    EXPECT_NEAR(p.x * v.x + p.y * v.y + p.z * v.z, 0.0f, 1e-5f);
  }
  const vector3d z = vector3d_perpendicular(vector3d(0, 0, 0));
  EXPECT_EQ(z.x, 1.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 0.0f);
}

TEST(compare_third_descending, OrdersByTheThirdComponentLargestFirst) {
  struct row {
    float za, zb;
    int expected;
  };
  // -1 puts a first, so the larger z must give -1. The two zeros differ in sign but compare equal,
  // hence 0.
  const row rows[] = {{2, 1, -1}, {1, 2, 1}, {3, 3, 0}, {-0.0f, 0.0f, 0}, {-1, -2, -1}};
  for (const row& r : rows) {
    // The other components never take part.
    const vector3d a(100, -100, r.za), b(-100, 100, r.zb);
    EXPECT_EQ(compare_third_descending(&a, &b), r.expected) << r.za << " vs " << r.zb;
  }
  vector3d points[4] = {{0, 0, 1}, {9, 0, -3}, {0, 9, 7}, {5, 5, 2}};
  std::qsort(points, 4, sizeof(vector3d), compare_third_descending);
  EXPECT_EQ(points[0].z, 7.0f);
  EXPECT_EQ(points[1].z, 2.0f);
  EXPECT_EQ(points[2].z, 1.0f);
  EXPECT_EQ(points[3].z, -3.0f);
}

TEST(PlaneProject, TakesAwayThePartAlongTheNormal) {
  const float r = 0.70710678f;
  // The slanted normal (r, r, 0) has unit length. (2, 0, 0) has 2r along it, and 2r times the
  // normal is (1, 1, 0), which leaves (1, -1, 0).
  const struct {
    const char* name;
    vector3d v, n, out;
  } cases[] = {
      {"onto the ground", {1, 2, 3}, {0, 1, 0}, {1, 0, 3}},
      {"already in the plane", {1, 0, 3}, {0, 1, 0}, {1, 0, 3}},
      {"along the normal", {0, -4, 0}, {0, 1, 0}, {0, 0, 0}},
      {"a slanted plane", {2, 0, 0}, {r, r, 0}, {1, -1, 0}},
  };
  for (const auto& c : cases) {
    const vector3d p = plane_project(c.v, c.n);
    EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.name;
    EXPECT_NEAR(p.y, c.out.y, 1e-5f) << c.name;
    EXPECT_NEAR(p.z, c.out.z, 1e-5f) << c.name;
    // Whatever the case, nothing may remain along the normal.
    EXPECT_NEAR(vector3d_dot(p, c.n), 0.0f, 1e-5f) << c.name;
  }
}
