#include "physics/collision/static_world/ground_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

ground_polygon make(std::initializer_list<std::pair<float, float>> points) {
  ground_polygon p{};
  for (auto [x, z] : points) ground_polygon_add(p, x, z);
  return p;
}

TEST(GroundPolygon, AddStopsAtFourteenPoints) {
  ground_polygon p{};
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(ground_polygon_add(p, float(i), 0));
  EXPECT_FALSE(ground_polygon_add(p, 99, 0));
  EXPECT_EQ(p.count, 14u);
}

TEST(GroundPolygon, FinaliseOrdersAroundTheCentroidAndDropsRepeats) {
  // A square given in a crossing order, with one corner twice and a NaN.
  ground_polygon p = make({{1, 1}, {-1, -1}, {1, -1}, {NAN, 0}, {-1, 1}, {1, 1}});
  ASSERT_TRUE(convex_polygon_finalize(p));
  ASSERT_EQ(p.count, 4u);
  // Counter-clockwise in (x, z) from the most negative angle.
  const float expect[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.points[i][0], expect[i][0]) << i;
    EXPECT_FLOAT_EQ(p.points[i][1], expect[i][1]) << i;
  }
  ground_polygon empty{};
  EXPECT_FALSE(convex_polygon_finalize(empty));
}

TEST(GroundPolygon, FinaliseDropsPointsInsideTheOthersSoTheOverlapTestHolds) {
  // A view outline whose central ray meets the ground inside its corners'
  // hits: left as a reflex corner, the edges beside it would separate a
  // rectangle that the outline covers.
  ground_polygon p{};
  const float points[][2] = {{0, -20}, {-100, 100}, {100, 100}, {0, 40}};
  for (const auto& q : points) ground_polygon_add(p, q[0], q[1]);
  ASSERT_TRUE(convex_polygon_finalize(p));
  ASSERT_EQ(p.count, 3u);
  for (uint32_t i = 0; i < p.count; ++i) EXPECT_FALSE(p.points[i][0] == 0.0f && p.points[i][1] == 40.0f);
  EXPECT_TRUE(polygon_overlaps_rect(p, -10.0f, 60.0f, 10.0f, 80.0f));
  // A point on a straight edge stays, and three points are never thinned.
  ground_polygon edge{};
  const float on_edge[][2] = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}};
  for (const auto& q : on_edge) ground_polygon_add(edge, q[0], q[1]);
  ASSERT_TRUE(convex_polygon_finalize(edge));
  EXPECT_EQ(edge.count, 5u);
}

TEST(GroundPolygon, OverlapsRectByTheSeparatingAxes) {
  // A diamond around the origin of radius 2.
  ground_polygon d = make({{2, 0}, {0, 2}, {-2, 0}, {0, -2}});
  ASSERT_TRUE(convex_polygon_finalize(d));
  struct row {
    float x0, z0, x1, z1;
    bool overlaps;
  } rows[] = {
      {-0.5f, -0.5f, 0.5f, 0.5f, true},   // inside
      {1.5f, 1.5f, 3, 3, false},          // off the diamond's edge, though the bounds overlap
      {1, 1, 3, 3, true},                 // touches the edge at (1, 1)
      {2, -1, 4, 1, true},                // touches the corner
      {2.01f, -1, 4, 1, false},
      {-10, -10, 10, 10, true},           // holds the diamond
      {3, 3, 1.5f, 1.5f, false},          // corners given the other way round
  };
  for (const row& r : rows) EXPECT_EQ(polygon_overlaps_rect(d, r.x0, r.z0, r.x1, r.z1), r.overlaps) << r.x0 << "," << r.z0;
  ground_polygon point = make({{5, 5}});
  ASSERT_TRUE(convex_polygon_finalize(point));
  EXPECT_TRUE(polygon_overlaps_rect(point, 5, 5, 6, 6));
  EXPECT_FALSE(polygon_overlaps_rect(point, 5.1f, 5, 6, 6));
  ground_polygon none{};
  EXPECT_FALSE(polygon_overlaps_rect(none, -1, -1, 1, 1));
}

TEST(GroundPolygon, BoundingRectReplacesThePoints) {
  ground_polygon p = make({{1, 5}, {-3, 2}, {4, -1}});
  polygon2d_make_bounding_rect(p);
  ASSERT_EQ(p.count, 4u);
  const float expect[4][2] = {{-3, -1}, {-3, 5}, {4, 5}, {4, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.points[i][0], expect[i][0]);
    EXPECT_EQ(p.points[i][1], expect[i][1]);
  }
}

TEST(GroundWedge, EdgesTurnByHalfTheAngleAndNormalsFaceInward) {
  ground_wedge w;
  wedge_build(w, vector3d(10, 3, 20), vector3d(0, 7, 5), 1.5707964f);  // a right angle facing +z
  EXPECT_FLOAT_EQ(w.facing[0], 0);
  EXPECT_FLOAT_EQ(w.facing[1], 5);  // kept as given
  EXPECT_FLOAT_EQ(w.apex[0], 10);
  EXPECT_FLOAT_EQ(w.apex[1], 20);
  const float r = std::sqrt(0.5f);
  EXPECT_NEAR(std::fabs(w.edge1[0]), r, 1e-6f);
  EXPECT_NEAR(w.edge1[1], r, 1e-6f);
  EXPECT_NEAR(w.edge1[0], -w.edge2[0], 1e-6f);
  EXPECT_FLOAT_EQ(w.angle, 1.5707964f);
  EXPECT_TRUE(ground_wedge_contains(w, 10, 25));
  EXPECT_TRUE(ground_wedge_contains(w, 10, 20));       // the apex lies on both lines
  EXPECT_TRUE(ground_wedge_contains(w, 14.9f, 25));    // just inside the 45-degree edge
  EXPECT_FALSE(ground_wedge_contains(w, 15.1f, 25));
  EXPECT_FALSE(ground_wedge_contains(w, 10, 19));      // behind the apex
  // No facing in x-z: a fixed direction, nothing undefined.
  wedge_build(w, vector3d(0, 0, 0), vector3d(0, 1, 0), 1.0f);
  EXPECT_TRUE(std::isfinite(w.edge1[0]) && std::isfinite(w.normal2[1]) && std::isfinite(w.line1));
  EXPECT_TRUE(ground_wedge_contains(w, 0, 1));
}

TEST(SegmentPlane, IntersectsTheLineNotOnlyTheSegment) {
  vector3d out;
  const vector4 ground(0, 1, 0, -2);  // y = 2
  ASSERT_TRUE(segment_plane_intersect(vector3d(0, 10, 0), vector3d(4, 6, 0), ground, out));
  EXPECT_FLOAT_EQ(out.x, 8);  // beyond b
  EXPECT_FLOAT_EQ(out.y, 2);
  EXPECT_FALSE(segment_plane_intersect(vector3d(0, 10, 0), vector3d(4, 10, 0), ground, out));  // parallel
}

ground_polygon polygon_of(std::initializer_list<std::pair<float, float>> points) {
  ground_polygon p{};
  for (auto [x, z] : points) {
    p.points[p.count][0] = x;
    p.points[p.count][1] = z;
    ++p.count;
  }
  return p;
}

void expect_points(const ground_polygon& p, std::initializer_list<std::pair<float, float>> points) {
  ASSERT_EQ(p.count, points.size());
  uint32_t i = 0;
  for (auto [x, z] : points) {
    EXPECT_NEAR(p.points[i][0], x, 1e-5f) << i;
    EXPECT_NEAR(p.points[i][1], z, 1e-5f) << i;
    ++i;
  }
}

TEST(ConvexHull2d, SquareWithItsCentreGivesTheCornersByDecreasingAngle) {
  ground_polygon p = polygon_of({{1, 1}, {0, 0}, {-1, 1}, {1, -1}, {-1, -1}});
  ASSERT_TRUE(convex_hull_2d(p));
  // From the corner of smallest z (then x), clockwise seen from +y.
  expect_points(p, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});
}

TEST(ConvexHull2d, ConcaveCornersGoAndCollinearPointsFail) {
  // A dent in the top edge and a point inside.
  ground_polygon p = polygon_of({{-2, -2}, {2, -2}, {2, 2}, {0, 1}, {-2, 2}, {0.5f, 0.2f}});
  ASSERT_TRUE(convex_hull_2d(p));
  expect_points(p, {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}});
  // Three evenly spaced points on a line: the middle lies at the centroid.
  ground_polygon line = polygon_of({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_FALSE(convex_hull_2d(line));
  expect_points(line, {{0, 0}, {1, 1}, {2, 2}});
}

TEST(ConvexHull2d, UsesAtMostFourteenPoints) {
  ground_polygon p{};
  for (int i = 0; i < 14; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / 14.0f;
    p.points[i][0] = 3.0f * std::cos(a);
    p.points[i][1] = 3.0f * std::sin(a);
  }
  p.count = 40;  // a count past the array: only the 14 points held are read
  ASSERT_TRUE(convex_hull_2d(p));
  EXPECT_EQ(p.count, 14u);
  for (uint32_t i = 0; i < p.count; ++i)
    EXPECT_NEAR(std::hypot(p.points[i][0], p.points[i][1]), 3.0f, 1e-4f) << i;
}

}  // namespace
