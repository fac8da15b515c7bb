#include "core/math/geometry/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

spline make(std::vector<vector3d> points, uint32_t mode) {
  spline s;
  s.control_points = std::move(points);
  s.mode = mode;
  return s;
}

void expect_point(const vector3d& p, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-5f) << what;
  EXPECT_NEAR(p.y, y, 1e-5f) << what;
  EXPECT_NEAR(p.z, z, 1e-5f) << what;
}

const vector3d untouched(-99.0f, -99.0f, -99.0f);

TEST(SplineSegment, EachModeDrawsItsCurve) {
  // Points along x with one bump in y, so the modes tell apart.
  const std::vector<vector3d> line = {{0, 0, 0}, {1, 0, 0}, {2, 3, 0}, {3, 0, 0}};
  const struct {
    uint32_t mode;  // as asked; 0 takes the spline's own
    uint32_t own_mode;
    int32_t segment;
    float t;
    vector3d expected;
  } cases[] = {
      {1, 1, 1, 0.25f, {1.25f, 0.75f, 0}},
      {0, 1, 2, 0.5f, {2.5f, 1.5f, 0}},
      // Catmull-Rom passes through the knots.
      {2, 1, 1, 0.0f, {1, 0, 0}},
      {2, 1, 1, 1.0f, {2, 3, 0}},
      // (-P0 + 9 P1 + 9 P2 - P3) / 16 at t = 0.5.
      {2, 1, 1, 0.5f, {1.5f, 1.6875f, 0}},
      // The first segment mirrors P0 = 2 P(0) - P(1) = (-1, 0, 0).
      {0, 2, 0, 0.5f, {0.5f, -0.1875f, 0}},
      // The last mirrors P3 = 2 P(3) - P(2) = (4, -3, 0).
      {2, 1, 2, 0.5f, {2.5f, 1.875f, 0}},
      // The B-spline only comes near its knots: (P0 + 4 P1 + P2) / 6 at t = 0.
      {3, 1, 1, 0.0f, {1, 0.5f, 0}},
      {3, 1, 1, 1.0f, {2, 2, 0}},
      {0, 3, 0, 0.0f, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const spline s = make(line, c.own_mode);
    vector3d out = untouched;
    spline_eval_segment(s, c.segment, c.t, out, false, c.mode);
    expect_point(out, c.expected.x, c.expected.y, c.expected.z,
                 "mode " + std::to_string(c.mode) + " segment " + std::to_string(c.segment) + " t " +
                     std::to_string(c.t));
  }
}

TEST(SplineSegment, BezierBlendsTheKnotsAndTheirControlPoints) {
  // Two segments: knot, out control, in control of the next knot, each.
  const spline s = make({{0, 0, 0}, {0, 3, 0}, {3, 3, 0}, {3, 0, 0}, {3, -3, 0}, {6, -3, 0}, {6, 0, 0}}, 4);
  vector3d out = untouched;
  spline_eval_segment(s, 0, 0.5f, out, false, 0);
  expect_point(out, 1.5f, 2.25f, 0, "first segment, middle");
  // The segment's own parameter is taken as it is given, on every segment.
  spline_eval_segment(s, 1, 0.0f, out, false, 4);
  expect_point(out, 3, 0, 0, "second segment, start");
  spline_eval_segment(s, 1, 0.5f, out, false, 4);
  expect_point(out, 4.5f, -2.25f, 0, "second segment, middle");
  // The Bezier form of its own counts t over the whole spline.
  spline_bezier_segment(s, 1, 1.5f, out);
  expect_point(out, 4.5f, -2.25f, 0, "second segment through the spline-wide t");
  spline_bezier_segment(s, 0, 1.0f, out);
  expect_point(out, 3, 0, 0, "first segment's end");
}

TEST(SplineSegment, ReuseKeepsTheCachedPointsOfThePreviousSegment) {
  const spline first = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 2);
  const spline other = make({{0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {3, 5, 0}}, 2);
  vector3d out;
  spline_eval_segment(first, 1, 0.5f, out, false, 0);
  // Another spline with reuse set still draws the cached points.
  spline_eval_segment(other, 1, 0.0f, out, true, 0);
  expect_point(out, 1, 0, 0, "reused");
  spline_eval_segment(other, 1, 0.0f, out, false, 0);
  expect_point(out, 1, 5, 0, "reloaded");
}

TEST(SplineSegment, UnknownModesAndMissingSegmentsWriteNothing) {
  const spline points = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1);
  const spline bezier = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 4);
  const struct {
    const spline* s;
    int32_t segment;
    uint32_t mode;
  } cases[] = {
      {&points, 0, 5},  {&points, 0, 0xFFFFFFFFu}, {&points, 2, 1}, {&points, -1, 2},
      {&points, 2, 3},  {&bezier, 1, 4},             // no knot ends the second record
      {&bezier, -1, 4},
  };
  for (const auto& c : cases) {
    vector3d out = untouched;
    spline_eval_segment(*c.s, c.segment, 0.5f, out, false, c.mode);
    expect_point(out, untouched.x, untouched.y, untouched.z,
                 "segment " + std::to_string(c.segment) + " mode " + std::to_string(c.mode));
  }
  vector3d out = untouched;
  spline_bezier_segment(bezier, 1, 1.5f, out);
  expect_point(out, untouched.x, untouched.y, untouched.z, "bezier past its records");
  const spline single = make({{1, 2, 3}}, 2);
  spline_eval_segment(single, 0, 0.5f, out, false, 0);
  expect_point(out, untouched.x, untouched.y, untouched.z, "one point has no segment");
}

TEST(SplineKnotDistance, InsideTheTableOrMinusOne) {
  spline s;
  s.knot_distances = {0.0f, 0.25f, 1.0f};
  const struct {
    int32_t index;
    float expected;
  } cases[] = {{0, 0.0f}, {1, 0.25f}, {2, 1.0f}, {3, -1.0f}, {-1, -1.0f}, {INT32_MIN, -1.0f}};
  for (const auto& c : cases) EXPECT_EQ(spline_knot_distance(s, c.index), c.expected) << c.index;
}

TEST(SplineArc, TableFollowsThePolygonAndTPicksTheSegment) {
  spline s = make({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 1);
  vector3d out = untouched;
  s.get_point_by_arc(0.5f, out, false, 0);
  ASSERT_EQ(s.knot_distances.size(), 3u);
  EXPECT_FLOAT_EQ(s.knot_distances[0], 0.0f);
  EXPECT_FLOAT_EQ(s.knot_distances[1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(s.knot_distances[2], 1.0f);
  EXPECT_FALSE(s.table_dirty);
  // t = 0.5 lies in the second segment at u = 0.25: 1 + 0.25 x 2.
  expect_point(out, 1.5f, 0, 0, "t 0.5");
  const struct {
    float t;
    float x;
  } cases[] = {{0.0f, 0.0f}, {1.0f / 3.0f, 1.0f}, {1.0f, 3.0f}, {-2.0f, 0.0f}, {7.0f, 3.0f}, {0.25f, 0.75f}};
  for (const auto& c : cases) {
    s.get_point_by_arc(c.t, out, false, 0);
    expect_point(out, c.x, 0, 0, "t " + std::to_string(c.t));
  }
}

TEST(SplineArc, TableIsRebuiltWhenDirtyOrResized) {
  spline s = make({{0, 0, 0}, {4, 0, 0}}, 1);
  vector3d out;
  spline_get_point(s, out, 0.5f, 0);
  expect_point(out, 2, 0, 0, "first build");
  // A point added without the dirty flag still changes the table's size.
  s.control_points.push_back({4, 4, 0});
  spline_get_point(s, out, 0.75f, 0);
  expect_point(out, 4, 2, 0, "resized");
  // Moved in place: only the flag tells.
  s.control_points[2] = {4, 12, 0};
  spline_get_point(s, out, 0.25f, 0);
  expect_point(out, 2, 0, 0, "stale table until dirty: t 0.25 is still half the first leg");
  s.table_dirty = true;
  spline_get_point(s, out, 0.25f, 0);
  expect_point(out, 4, 0, 0, "rebuilt: 4 of 16 is the first knot");
  EXPECT_FLOAT_EQ(s.knot_distances[1], 0.25f);
}

TEST(SplineArc, CoincidentPointsGiveAZeroLengthSegment) {
  spline s = make({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {4, 0, 0}}, 1);
  vector3d out;
  s.get_point_by_arc(0.5f, out, false, 0);
  EXPECT_FLOAT_EQ(s.knot_distances[1], 0.5f);
  EXPECT_FLOAT_EQ(s.knot_distances[2], 0.5f);
  expect_point(out, 2, 0, 0, "on the shared knot");
  // All points in one place: no length to share out, and no division by it.
  spline still = make({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 1);
  still.get_point_by_arc(0.5f, out, false, 0);
  EXPECT_FLOAT_EQ(still.knot_distances[1], 0.0f);
  EXPECT_FLOAT_EQ(still.knot_distances[2], 1.0f);
  expect_point(out, 1, 1, 1, "a spline that does not move");
}

TEST(SplineArc, OneOrNoControlPoint) {
  spline single = make({{1, 2, 3}}, 2);
  vector3d out = untouched;
  for (float t : {-1.0f, 0.0f, 0.4f, 1.0f, 3.0f}) {
    single.get_point_by_arc(t, out, false, 0);
    expect_point(out, 1, 2, 3, "t " + std::to_string(t));
  }
  ASSERT_EQ(single.knot_distances.size(), 1u);
  EXPECT_FLOAT_EQ(single.knot_distances[0], 1.0f);
  spline empty = make({}, 1);
  out = untouched;
  empty.get_point_by_arc(0.5f, out, false, 0);
  expect_point(out, untouched.x, untouched.y, untouched.z, "nothing to answer");
  EXPECT_FLOAT_EQ(empty.length(0.1f), 0.0f);
  EXPECT_FLOAT_EQ(single.length(0.1f), 0.0f);
}

TEST(SplineArc, CurvedModeAndOverride) {
  // Catmull-Rom through (0,0), (1,1), (2,0): the polygon's halves are equal,
  // so t = 0.25 is the middle of the first segment, mirrored end points
  // (-1,-1) and (3,-1): (-P0 + 9 P1 + 9 P2 - P3) / 16 = (0.5, 0.625).
  spline s = make({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
  vector3d out;
  s.get_point_by_arc(0.25f, out, false, 0);
  expect_point(out, 0.5f, 0.625f, 0, "curved");
  s.get_point_by_arc(0.25f, out, false, 1);
  expect_point(out, 0.5f, 0.5f, 0, "linear override");
}

TEST(SplineArc, Length) {
  spline line = make({{0, 0, 0}, {10, 0, 0}}, 1);
  EXPECT_FLOAT_EQ(line.length(0.5f), 10.0f);
  // Steps out of range take 1 / (samples x points): 1 / 8 here.
  line.samples_per_segment = 4;
  EXPECT_FLOAT_EQ(line.length(0.0f), 10.0f);
  EXPECT_FLOAT_EQ(line.length(1.0f), 10.0f);
  // No samples per segment: one step from end to end.
  line.samples_per_segment = 0;
  EXPECT_FLOAT_EQ(line.length(2.0f), 10.0f);

  // Two equal legs sampled in quarters: the corner falls on a sample, so the
  // straight samples follow the polygon exactly.
  spline square = make({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}, 1);
  EXPECT_FLOAT_EQ(square.length(0.25f), 6.0f);
  // Legs 3 and 4 in halves: the corner lies between samples and the chord
  // cuts it: 0 -> 0.5 (3.5 along, (3, 0.5)) is sqrt(9.25), then 3.5 more.
  spline bend = make({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 1);
  EXPECT_NEAR(bend.length(0.5f), std::sqrt(9.25f) + 3.5f, 1e-4f);

  // A curve through the knots is at least as long as their polygon.
  spline curve = make({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
  const float curved = curve.length(0.01f);
  EXPECT_GT(curved, 2.0f * std::sqrt(2.0f) - 1e-3f);
  EXPECT_LT(curved, 3.5f);
}

// The length summed the plain way: every chord's ends drawn by the general
// point routine, searching the table from the first segment each time.
float chord_sum(spline& s, float step) {
  vector3d previous(0.0f, 0.0f, 0.0f);
  s.get_point_by_arc(0.0f, previous, false, 0);
  float total = 0.0f;
  float t = 0.0f;
  do {
    t += step;
    if (t > 1.0f) t = 1.0f;
    vector3d p = previous;
    s.get_point_by_arc(t, p, false, 0);
    total += vector3d(p.x - previous.x, p.y - previous.y, p.z - previous.z).length();
    previous = p;
  } while (t < 0.9999f);
  return total;
}

// The length walks the segments in order; it must give the plain chord sum
// to the bit in every mode, with segments shorter than a step (skipped
// over), short ones that hold a single step after a long one, coincident
// knots and a step that lands past the end, and leave the per-thread cache
// as the plain walk leaves it.
TEST(SplineArc, LengthIsTheChordSumOfThePointRoutineToTheBit) {
  const std::vector<vector3d> hop = {{0, 1, -7}, {0, 1.0f, -9.9f}, {0, 0.6f, -10.9f}, {0, 1, -11.9f}};
  const std::vector<vector3d> uneven = {{0, 0, 0}, {0.01f, 0, 0}, {0.01f, 0, 0}, {5, 2, 1}, {5.02f, 2.1f, 1}, {9, -3, 4}};
  const std::vector<vector3d> kerb = {{0, 1, -7}, {0, 1, -10.1f}, {0, 1.2f, -10.3f}, {0, 1.2f, -10.5f}};
  const struct {
    const std::vector<vector3d>* points;
    float step;
  } cases[] = {{&hop, 0.05f},    {&hop, 0.3f},   {&hop, 0.0f},    {&uneven, 0.013f},
               {&uneven, 0.4f},  {&uneven, 0.05f}, {&kerb, 0.0f}, {&kerb, 0.07f}};
  for (uint32_t mode : {1u, 2u, 3u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " step " << c.step << " points " << c.points->size());
      spline walked = make(*c.points, mode);
      walked.samples_per_segment = 5;
      spline plain = walked;
      const float expected =
          chord_sum(plain, c.step > 0.0f ? c.step : 1.0f / (5.0f * static_cast<float>(c.points->size())));
      vector3d after_plain(0, 0, 0);
      spline_eval_segment(plain, 0, 0.3f, after_plain, true, 0);
      EXPECT_EQ(walked.length(c.step), expected);
      vector3d after_walk(0, 0, 0);
      spline_eval_segment(walked, 0, 0.3f, after_walk, true, 0);
      EXPECT_EQ(after_walk.x, after_plain.x);
      EXPECT_EQ(after_walk.y, after_plain.y);
      EXPECT_EQ(after_walk.z, after_plain.z);
    }
  }
}

TEST(SplinePath, BuiltPointByPointItsFractionsFollowThePoints) {
  spline_path path;
  EXPECT_EQ(path.samples_per_segment, 5u);
  EXPECT_EQ(path.mode, 3u);
  EXPECT_TRUE(path.table_dirty && path.second_dirty && path.third_dirty);

  // Legs of 3 and 1: the middle point sits at three quarters of the way.
  path.add_point({0, 0, 0});
  path.add_point({3, 0, 0});
  path.add_point({3, 1, 0});
  EXPECT_FLOAT_EQ(path.get_fraction(1), 0.75f);
  EXPECT_FALSE(path.table_dirty);
  EXPECT_FLOAT_EQ(path.get_fraction(-1), -1.0f);
  EXPECT_FLOAT_EQ(path.get_fraction(3), -1.0f);

  // A point added after an evaluation is seen by the next one.
  path.second_dirty = false;
  path.add_point({3, 5, 0});
  EXPECT_TRUE(path.table_dirty && path.second_dirty);
  EXPECT_FLOAT_EQ(path.get_fraction(2), 4.0f / 8.0f);

  // Drawn straight, the path's ends and length are the polygon's.
  path.set_kind(spline_mode_linear);
  EXPECT_NEAR(spline_length(path, 0.001f), 8.0f, 1e-3f);
  const vector3d end = spline_get_point(path, 1.0f, 0);
  EXPECT_FLOAT_EQ(end.y, 5.0f);

  // Reset, it is a new path again but keeps its lists' storage.
  path.table_dirty = path.second_dirty = path.third_dirty = false;
  path.samples_per_segment = 9;
  path.reset();
  EXPECT_TRUE(path.control_points.empty() && path.knot_distances.empty());
  EXPECT_GE(path.control_points.capacity(), 4u);
  EXPECT_EQ(path.samples_per_segment, 5u);
  EXPECT_EQ(path.mode, 3u);
  EXPECT_TRUE(path.table_dirty && path.second_dirty && path.third_dirty);
  EXPECT_FLOAT_EQ(path.get_fraction(0), -1.0f);
  path.add_point({0, 0, 0});
  path.add_point({2, 0, 0});
  EXPECT_FLOAT_EQ(path.get_fraction(1), 1.0f);

  path.clear_points();
  EXPECT_EQ(path.control_points.capacity(), 0u);
  EXPECT_EQ(path.knot_distances.capacity(), 0u);
  EXPECT_FLOAT_EQ(path.get_fraction(0), -1.0f);
  EXPECT_FLOAT_EQ(spline_length(path, 0.1f), 0.0f);
}

}  // namespace
