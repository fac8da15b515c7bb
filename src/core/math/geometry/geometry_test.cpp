#include "core/math/geometry/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, XzSegmentDistance) {
  const vector3d a(0, 0, 0), b(10, 0, 0);
  struct distance_case {
    vector3d point;
    float expected;
  };
  const distance_case cases[] = {
      {vector3d(5, 0, 3), 9.0f},     // beside the middle
      {vector3d(5, 100, 3), 9.0f},   // height does not count
      {vector3d(-3, 0, 4), 25.0f},   // before a: clamped to a
      {vector3d(14, 0, 3), 25.0f},   // past b: clamped to b
  };
  for (const distance_case& c : cases) EXPECT_FLOAT_EQ(xz_segment_distance_squared(c.point, a, b), c.expected);
  EXPECT_FLOAT_EQ(xz_segment_distance_squared(vector3d(3, 0, 4), a, a), 25.0f);  // zero-length segment
}

TEST(Geometry, HermitePoint) {
  hermite_curve curve{vector3d(0, 0, 0), vector3d(3, 0, 0), vector3d(1, 2, 0), vector3d(3, 0, 0), false};
  vector3d start = hermite_point(curve, 0.0f);
  vector3d end = hermite_point(curve, 1.0f);
  EXPECT_EQ(start.x, 0.0f);
  EXPECT_EQ(end.x, 1.0f);
  EXPECT_EQ(end.y, 2.0f);
  // t = 0.5: h00 = 0.5, h10 = 0.125, h01 = 0.5, h11 = -0.125.
  vector3d mid = hermite_point(curve, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, 0.125f * 3 + 0.5f - 0.125f * 3);
  EXPECT_FLOAT_EQ(mid.y, 1.0f);
  curve.constant = true;
  vector3d fixed = hermite_point(curve, 0.7f);
  EXPECT_EQ(fixed.x, 0.0f);
  EXPECT_EQ(fixed.y, 0.0f);
}

}  // namespace

TEST(ClosestPointOnSegment, ClampsToTheEndsAndSaysSo) {
  const vector3d a(0, 0, 0), b(10, 0, 0);
  const struct {
    vector3d p;
    vector3d expected;
    bool inside;
  } cases[] = {
      {{4, 3, 0}, {4, 0, 0}, true},
      {{12, 1, 0}, {10, 0, 0}, false},  // beyond b: b, clamped
      {{-2, 0, 5}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    vector3d q(-1, -1, -1);
    EXPECT_EQ(closest_point_on_segment(c.p, a, b, &q), c.inside);
    EXPECT_FLOAT_EQ(q.x, c.expected.x);
    EXPECT_FLOAT_EQ(q.y, c.expected.y);
    EXPECT_FLOAT_EQ(q.z, c.expected.z);
  }
  // A segment of no length answers its end; the out point may be left out.
  vector3d q;
  closest_point_on_segment(vector3d(3, 4, 5), a, a, &q);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_TRUE(closest_point_on_segment(vector3d(4, 3, 0), a, b, nullptr));
}

namespace {

// A sphere of radius 2 about (0, 0, 10).
TEST(RaySphereFirstHit, EntryPointAheadExitPointFromInsideNothingBehind) {
  const vector3d centre(0, 0, 10);
  struct row {
    vector3d origin, towards;
    bool hit;
    vector3d at;
  } rows[] = {
      {{0, 0, 0}, {0, 0, 1}, true, {0, 0, 8}},      // entry
      {{0, 0, 0}, {0, 0, 50}, true, {0, 0, 8}},     // the length of towards does not matter
      {{0, 0, 9}, {0, 0, 20}, true, {0, 0, 12}},    // inside: the exit point
      {{0, 0, 9}, {0, 0, 0}, true, {0, 0, 8}},      // inside, the other way
      {{0, 0, 20}, {0, 0, 30}, false, {}},          // sphere behind
      {{0, 3, 0}, {0, 3, 1}, false, {}},            // misses
      {{0, 2, 0}, {0, 2, 1}, true, {0, 2, 10}},     // grazes
  };
  for (const row& r : rows) {
    vector3d out(-7, -7, -7);
    EXPECT_EQ(ray_sphere_first_hit(r.origin, r.towards, centre, 4.0f, out), r.hit);
    if (!r.hit) {
      EXPECT_EQ(out.x, -7.0f);  // unchanged
      continue;
    }
    EXPECT_NEAR(out.x, r.at.x, 1e-4f);
    EXPECT_NEAR(out.y, r.at.y, 1e-4f);
    EXPECT_NEAR(out.z, r.at.z, 1e-4f);
  }
}

}  // namespace
