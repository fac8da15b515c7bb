/*
 * Checks the closed-form geometry routines on inputs small enough to work out by hand, one test to
 * each family of routines. Literal segments, planes and volumes go in, and the points, parameters
 * and normals that come out are compared with the expected coordinates. The closest-parameter
 * routine for two segments is also measured against a scan over random segments, since hand-picked
 * cases reach few of its branches. The tests share helpers but no state, so they can run in any
 * order.
 */
#include "core/math/geometry/segment_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The tolerance is absolute and applies to each component on its own, which suits the single-digit
// coordinates used here; larger coordinates would need a wider eps.
void expect_near(const vector3d& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(segment_geometry, ClosestParamOfAShortSegmentIsZero) {
  // Starting at -1, a value outside [0, 1], shows that the routine really writes t. The segment's
  // squared length is 0.009 * 0.009 = 0.000081, below the 0.0001 limit, so t is 0 although p lies
  // far beyond b, where clamping would give 1.
  float t = -1;
  segment_closest_param(vector3d(0, 0, 0), vector3d(0.009f, 0, 0), vector3d(5, 0, 0), t);
  EXPECT_EQ(t, 0.0f);
  segment_closest_param(vector3d(0, 0, 0), vector3d(10, 0, 0), vector3d(2.5f, 7, 0), t);
  EXPECT_FLOAT_EQ(t, 0.25f);
  segment_closest_param(vector3d(0, 0, 0), vector3d(10, 0, 0), vector3d(25, 7, 0), t);
  EXPECT_EQ(t, 1.0f);
}

TEST(segment_geometry, PointSegmentDistanceGapAndProjection) {
  vector3d q;
  EXPECT_FLOAT_EQ(point_segment_distance(vector3d(0, 3, 0), vector3d(0, 0, 0), vector3d(10, 0, 0), q), 9.0f);
  expect_near(q, 0, 0, 0);
  EXPECT_FLOAT_EQ(point_segment_gap(vector3d(0, 3, 0), vector3d(0, 0, 0), vector3d(10, 0, 0), q), 3.0f);
  // The nearest point is the end (10, 0, 0), so the squared distance is 2 * 2 + 4 * 4 = 20.
  EXPECT_FLOAT_EQ(segment_point_distance(vector3d(12, 0, 4), vector3d(0, 0, 0), vector3d(10, 0, 0)), 20.0f);
  vector3d on;
  // False means that the projection was clamped: it falls at 14 on a segment of length 10. The
  // point is still written, as the end b.
  EXPECT_FALSE(closest_point_on_segment(vector3d(14, 1, 0), vector3d(0, 0, 0), vector3d(10, 0, 0), &on));
  expect_near(on, 10, 0, 0);
  closest_point_on_line(vector3d(14, 1, 0), vector3d(0, 0, 0), vector3d(10, 0, 0), &on);
  expect_near(on, 14, 0, 0);
}

TEST(segment_geometry, SegmentSegmentClosestParams) {
  struct row {
    vector3d p0, p1, q0, q1;
    float s, t;
  };
  // In the parallel row p0 has x = 0 and the second segment runs from x = -2 to 8, so t = 2 / 10 =
  // 0.2.
  const row rows[] = {
      // Crossing at right angles in the middle of both.
      {{-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 0.5f, 0.5f},
      // Parallel: s = 0, t of q's point nearest to p0.
      {{0, 0, 0}, {10, 0, 0}, {-2, 1, 0}, {8, 1, 0}, 0.0f, 0.2f},
      // Beyond the end of the second: a boundary candidate.
      {{0, 0, 0}, {0, 0, 10}, {2, 0, 12}, {5, 0, 15}, 1.0f, 0.0f},
      // A point-sized second segment counts as parallel: s = 0.
      {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {1, 3, 0}, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    float s = -1, t = -1;
    segment_segment_closest_params(r.p0, r.p1, r.q0, r.q1, s, t);
    EXPECT_NEAR(s, r.s, 1e-5f);
    EXPECT_NEAR(t, r.t, 1e-5f);
  }
}

// The boundary minimum against a dense scan of the parameter square.
TEST(segment_geometry, SegmentSegmentClosestParamsAgreeWithABruteForceScan) {
  // The fixed seed repeats the same segments on each run, so the index i printed on a failure
  // leads back to the same case.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-5, 5);
  for (int i = 0; i < 200; ++i) {
    const vector3d p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng));
    const vector3d q0(u(rng), u(rng), u(rng)), q1(u(rng), u(rng), u(rng));
    float s, t;
    segment_segment_closest_params(p0, p1, q0, q1, s, t);
    // The squared gap at a pair of parameters, worked out in double so that the scan adds next to
    // no rounding of its own.
    auto gap = [&](double s_, double t_) {
      double g = 0;
      const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z}, c[3] = {q0.x, q0.y, q0.z},
                  d[3] = {q1.x, q1.y, q1.z};
      for (int k = 0; k < 3; ++k) {
        const double w = a[k] + (b[k] - a[k]) * s_ - c[k] - (d[k] - c[k]) * t_;
        g += w * w;
      }
      return g;
    };
    double best = 1e30;
    // Steps of 1/200 include both 0 and 1, so the scan samples the square's edges and corners,
    // where clamped minima lie.
    for (int a = 0; a <= 200; ++a)
      for (int b = 0; b <= 200; ++b) best = std::fmin(best, gap(a / 200.0, b / 200.0));
    // The comparison is one-sided because the grid can miss the true minimum and the routine may
    // beat it. Gaps are compared, not parameters, since nearly parallel segments have very
    // different s and t with almost equal gaps.
    EXPECT_LE(gap(s, t), best + 1e-3) << i;
  }
}

TEST(segment_geometry, PlaneRoutines) {
  vector3d sp, pp;
  // Both ends above: the nearer end and its projection.
  segment_plane_closest_points(vector3d(0, 5, 0), vector3d(3, 2, 0), vector3d(0, 0, 0), vector3d(0, 2, 0), sp, pp);
  // The normal (0, 2, 0) is not of unit length, so the projection lands on y = 0 only if that
  // length is divided out.
  expect_near(sp, 3, 2, 0);
  expect_near(pp, 3, 0, 0);
  // Crossing: the crossing point twice.
  segment_plane_closest_points(vector3d(0, 5, 0), vector3d(0, -5, 4), vector3d(0, 0, 0), vector3d(0, 1, 0), sp, pp);
  expect_near(sp, 0, 0, 2);
  expect_near(pp, 0, 0, 2);
  float t;
  EXPECT_FALSE(segment_plane_param(vector3d(0, 1, 0), vector3d(5, 1, 0), vector3d(0, 0, 0), vector3d(0, 1, 0), t));
  ASSERT_TRUE(segment_plane_param(vector3d(0, 1, 0), vector3d(0, 3, 0), vector3d(0, 0, 0), vector3d(0, 1, 0), t));
  // The height along the line is 1 + 2t, which is zero at t = -0.5; the parameter is not clamped
  // to the segment.
  EXPECT_FLOAT_EQ(t, -0.5f);
  // A ray pointing away from the plane meets it behind its start.
  vector3d hit;
  ASSERT_TRUE(ray_plane_intersect(vector3d(0, 2, 0), vector3d(0, 3, 0), 0, 1, 0, 0, hit));
  expect_near(hit, 0, 0, 0);
  EXPECT_FALSE(ray_plane_intersect(vector3d(0, 2, 0), vector3d(1, 2, 0), 0, 1, 0, 0, hit));
}

TEST(segment_geometry, AnyPerpendicular) {
  // x ties with y here and so is not strictly the largest, which selects the product with (1, 0,
  // 0). The next case, with x = 3, selects (0, 1, 0).
  expect_near(any_perpendicular(vector3d(2, 2, 1)), 0, 1, -2);
  expect_near(any_perpendicular(vector3d(3, 2, 1)), -1, 0, 3);
}

TEST(segment_geometry, ClosestPointOnTriangleRegions) {
  const vector3d a(0, 0, 0), b(4, 0, 0), c(0, 0, 4);
  struct row {
    vector3d p, q;
  };
  // Each p is off the triangle's plane y = 0, so its height must drop out. For the edge bc row,
  // (3, 3) in x and z lies beyond the line x + z = 4 by 2, and taking 1 off each gives (2, 2).
  const row rows[] = {
      {{-1, 1, -1}, {0, 0, 0}},  // vertex a
      {{6, 1, -1}, {4, 0, 0}},   // vertex b
      {{2, 1, -3}, {2, 0, 0}},   // edge ab
      {{-1, 1, 6}, {0, 0, 4}},   // vertex c
      {{-2, 1, 2}, {0, 0, 2}},   // edge ac
      {{3, 1, 3}, {2, 0, 2}},    // edge bc
      {{1, 5, 1}, {1, 0, 1}},    // face
  };
  for (const row& r : rows) {
    vector3d q;
    closest_point_on_triangle(q, r.p, a, b, c);
    expect_near(q, r.q.x, r.q.y, r.q.z);
  }
}

// The unit cube [-1, 1]^3 as six faces.
std::vector<convex_hull_face> cube_faces() {
  std::vector<convex_hull_face> f;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& k : n) {
    // The empty braces zero the vertex indices and spare bytes, which the segment test has no use
    // for.
    convex_hull_face face{};
    for (int i = 0; i < 3; ++i) face.normal[i] = k[i];
    face.d = 1.0f;
    f.push_back(face);
  }
  return f;
}

TEST(segment_geometry, SegmentConvexPlanes) {
  const auto faces = cube_faces();
  vector3d p, n;
  ASSERT_TRUE(segment_convex_planes_test(vector3d(-5, 0, 0), vector3d(5, 0, 0), faces.data(), 6, &p, &n));
  expect_near(p, -1, 0, 0);
  expect_near(n, -1, 0, 0);
  ASSERT_TRUE(segment_convex_planes_test(vector3d(0, 0, 0), vector3d(0, 4, 0), faces.data(), 6, &p, &n));
  expect_near(p, 0, 1, 0);
  expect_near(n, 0, 1, 0);
  // Inside all along: the start and the unit direction.
  ASSERT_TRUE(segment_convex_planes_test(vector3d(0, 0, 0), vector3d(0, 0, 0.5f), faces.data(), 6, &p, &n));
  expect_near(p, 0, 0, 0);
  expect_near(n, 0, 0, 1);
  EXPECT_FALSE(segment_convex_planes_test(vector3d(-5, 3, 0), vector3d(5, 3, 0), faces.data(), 6, nullptr, nullptr));
  // The height is 5t, so the segment rises past the top face at t = 0.2, before it reaches the
  // face x = -1 at t = 0.4. Leaving one face before entering another means a miss.
  EXPECT_FALSE(segment_convex_planes_test(vector3d(-5, 0, 0), vector3d(5, 5, 0), faces.data(), 6, nullptr, nullptr));
}

TEST(segment_geometry, SegmentSphere) {
  vector3d p;
  ASSERT_TRUE(segment_sphere_first_hit(vector3d(-5, 0, 0), vector3d(5, 0, 0), vector3d(0, 0, 0), 2, p));
  expect_near(p, -2, 0, 0);
  ASSERT_TRUE(segment_sphere_first_hit(vector3d(-0.5f, 0, 0), vector3d(0.5f, 0, 0), vector3d(0, 0, 0), 2, p));
  expect_near(p, -0.5f, 0, 0);  // wholly inside: the start
  ASSERT_TRUE(segment_sphere_first_hit(vector3d(0, 0, 0), vector3d(5, 0, 0), vector3d(0, 0, 0), 2, p));
  expect_near(p, 2, 0, 0);  // starts inside: the exit
  EXPECT_FALSE(segment_sphere_first_hit(vector3d(-5, 3, 0), vector3d(5, 3, 0), vector3d(0, 0, 0), 2, p));

  vector3d pts[2];
  ASSERT_EQ(segment_sphere_surface_points(vector3d(-5, 0, 0), vector3d(5, 0, 0), vector3d(0, 0, 0), 2, pts), 2u);
  expect_near(pts[0], -2, 0, 0);
  expect_near(pts[1], 2, 0, 0);
  // The same inner segment counts as a hit in the solid test above, but it never reaches the
  // surface, so there are no crossings.
  EXPECT_EQ(segment_sphere_surface_points(vector3d(-0.5f, 0, 0), vector3d(0.5f, 0, 0), vector3d(0, 0, 0), 2, pts), 0u);
  ASSERT_EQ(segment_sphere_surface_points(vector3d(-5, 2, 0), vector3d(5, 2, 0), vector3d(0, 0, 0), 2, pts), 1u);
  expect_near(pts[0], 0, 2, 0);  // tangent
}

TEST(segment_geometry, SegmentCylinderAndCapsule) {
  vector3d p, n;
  // A cylinder along x, radius 1, half length 2: side entry and cap entry.
  ASSERT_TRUE(segment_cylinder_first_hit(vector3d(0, 5, 0), vector3d(0, -10, 0), vector3d(0, 0, 0),
                                         vector3d(1, 0, 0), 1, 2, p));
  // The direction carries the whole displacement, not a unit vector: 5 - 10t = 1 gives t = 0.4,
  // inside [0, 1].
  expect_near(p, 0, 1, 0);
  ASSERT_TRUE(segment_cylinder_first_hit(vector3d(-5, 0, 0), vector3d(10, 0, 0), vector3d(0, 0, 0),
                                         vector3d(1, 0, 0), 1, 2, p));
  expect_near(p, -2, 0, 0);
  EXPECT_FALSE(segment_cylinder_first_hit(vector3d(-5, 3, 0), vector3d(10, 0, 0), vector3d(0, 0, 0),
                                          vector3d(1, 0, 0), 1, 2, p));
  // Through a vertical capsule: the entry nearest the start, normal outward.
  ASSERT_TRUE(segment_capsule_surface_hit(vector3d(-5, 1, 0), vector3d(5, 1, 0), vector3d(0, 0, 0),
                                          vector3d(0, 3, 0), 1, p, n));
  expect_near(p, -1, 1, 0);
  expect_near(n, -1, 0, 0);
  // Over the top: the end sphere.
  ASSERT_TRUE(segment_capsule_surface_hit(vector3d(0, 8, 0), vector3d(0, 1.5f, 0), vector3d(0, 0, 0),
                                          vector3d(0, 3, 0), 1, p, n));
  // The top of the capsule is the axis end at 3 plus the radius 1. The segment stops inside at y =
  // 1.5, so this is its only crossing.
  expect_near(p, 0, 4, 0);
  expect_near(n, 0, 1, 0);
}

TEST(segment_geometry, CapsulePairs) {
  vector3d pa, pb, n;
  // Axes that cross: the normal is the perpendicular of the first axis.
  ASSERT_TRUE(capsule_capsule_contact(vector3d(-1, 0, 0), vector3d(1, 0, 0), 0.5f, vector3d(0, 0, -1),
                                      vector3d(0, 0, 1), 0.5f, pa, pb, n));
  expect_near(n, 0, 0, -1);  // any_perpendicular(-2, 0, 0) = (0, 0, -2), made unit
  // The axes meet at the origin, and each surface point is half a unit from there, along the
  // normal for the first capsule and against it for the second. The capsules overlap, so the two
  // points have passed each other.
  expect_near(pa, 0, 0, -0.5f);
  expect_near(pb, 0, 0, 0.5f);
  ASSERT_TRUE(capsule_capsule_contact(vector3d(0, 0, 0), vector3d(4, 0, 0), 0.5f, vector3d(2, 1, -3),
                                      vector3d(2, 1, 3), 0.5f, pa, pb, n));
  expect_near(n, 0, 1, 0);
  // The axes are 1 apart, exactly the sum of the radii, so both surface points fall on the same
  // spot halfway between them.
  expect_near(pa, 2, 0.5f, 0);
  expect_near(pb, 2, 0.5f, 0);
  EXPECT_TRUE(capsule_capsule_overlap(vector3d(0, 0, 0), vector3d(4, 0, 0), 0.5f, vector3d(2, 1, -3),
                                      vector3d(2, 1, 3), 0.5f));  // touching
  EXPECT_FALSE(capsule_capsule_overlap(vector3d(0, 0, 0), vector3d(4, 0, 0), 0.5f, vector3d(2, 1.01f, -3),
                                       vector3d(2, 1.01f, 3), 0.5f));
  const float c1[7] = {0, 0, 0, 2, 0, 0, 1}, c2[7] = {0, 2, 0, 2, 2, 0, 0.5f};
  float sphere[4];
  capsule_pair_bounding_sphere(c1, c2, sphere);
  EXPECT_FLOAT_EQ(sphere[0], 1);
  EXPECT_FLOAT_EQ(sphere[1], 1);
  // From the centre (1, 1, 0) each of the four axis ends is sqrt(2) away, and the larger radius,
  // 1, is added to that.
  EXPECT_FLOAT_EQ(sphere[3], 1 + std::sqrt(2.0f));
}

TEST(segment_geometry, SegmentIntersection2d) {
  const float a0[2] = {0, 0}, a1[2] = {4, 4}, b0[2] = {0, 4}, b1[2] = {4, 0};
  float p[2];
  ASSERT_TRUE(segment_intersection_2d(a0, a1, b0, b1, p));
  EXPECT_FLOAT_EQ(p[0], 2);
  EXPECT_FLOAT_EQ(p[1], 2);
  const float c0[2] = {1, 1}, c1[2] = {6, 6};
  EXPECT_FALSE(segment_intersection_2d(a0, a1, c0, c1, nullptr));  // collinear, overlapping
  // This segment crosses the line x = z at (5, 5), past the first segment's end at (4, 4).
  const float d0[2] = {4, 6}, d1[2] = {6, 4};
  EXPECT_FALSE(segment_intersection_2d(a0, a1, d0, d1, nullptr));  // short of a
}

TEST(segment_geometry, PointAtRadiusFromSegment) {
  vector3d q;
  EXPECT_TRUE(point_at_radius_from_segment(vector3d(0, 1, 0), vector3d(0, 0, 0), vector3d(0, 5, 0), 2, q));
  expect_near(q, 0, 1, 2);  // on a vertical segment: along +z
  EXPECT_TRUE(point_at_radius_from_segment(vector3d(0, 0, 1), vector3d(0, 0, 0), vector3d(0, 0, 5), 2, q));
  expect_near(q, 2, 0, 1);  // on a segment along z: along +x
  // The distance 3 is not below the radius 2, so the answer is false, yet q is still written,
  // pulled in to 2 from the segment.
  EXPECT_FALSE(point_at_radius_from_segment(vector3d(3, 1, 0), vector3d(0, 0, 0), vector3d(0, 5, 0), 2, q));
  expect_near(q, 2, 1, 0);
}

}  // namespace
