#include "ai/traffic/road/road_queries.h"

#include <gtest/gtest.h>

#include "ai/traffic/road/road_network_test_support.h"
#include "core/math/matrix4x4.h"
#include "crt/crt.h"

#include <cmath>

namespace {

using NearestLane = road_test::road_network_test;

int32_t nearest(const vector3d& p, const vector3d* toward = nullptr, bool single = false, bool restricted = false) {
  return find_nearest_lane(p.x, p.y, p.z, nullptr, nullptr, toward, false, false, single, restricted);
}

// Segment 7's direction 0 lanes are 28 and 29, both excluded; a region
// holding only them passes the search on to its neighbour, whose nearest
// lane is 30.
TEST_F(NearestLane, ARegionOfExcludedLanesSpreadsToItsNeighbours) {
  road_test::regions() = {{{95, -10, 280}, {105, 10, 290}, {1}}, {{95, -10, 270}, {105, 10, 279}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(8, road_profile_two_way())));
  ASSERT_EQ(traffic_region_lanes(0).count, 2u);
  EXPECT_TRUE(lane_is_excluded(28));
  EXPECT_EQ(nearest(vector3d(100, 0, 285)), 30);
  road_test::regions()[0].connections.clear();
  EXPECT_EQ(nearest(vector3d(100, 0, 285)), -1);
}

TEST_F(NearestLane, ALaneHeadingAwayFromTheTowardPointIsNeverChosen) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 20}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  const vector3d p(50, 0, -3);
  EXPECT_EQ(nearest(p), static_cast<int32_t>(lane_index(0, 1, 0)));
  const vector3d behind(-100, 0, -3);
  EXPECT_EQ(nearest(p, &behind), static_cast<int32_t>(lane_index(0, 0, 0)));
}

TEST_F(NearestLane, RestrictedAndSingleLanesOnlyWhenAllowed) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 60}}};
  road_map_desc m = road_test::isolated_segments(2, road_profile_two_way());
  road_map_desc::profile restricted = road_profile_two_way();
  restricted.flags |= 0x8;
  m.profiles = {restricted, road_profile_single_lane()};
  m.segments[1].profile = 1;
  ASSERT_TRUE(load_and_build(m));
  const vector3d p(50, 0, 2);
  EXPECT_EQ(nearest(p), -1);
  EXPECT_EQ(nearest(p, nullptr, false, true), static_cast<int32_t>(lane_index(0, 0, 0)));
  // The single lane's two directions share the axis: the first wins.
  EXPECT_EQ(nearest(vector3d(50, 0, 38)), -1);
  EXPECT_EQ(nearest(vector3d(50, 0, 38), nullptr, true, false), static_cast<int32_t>(lane_index(1, 0, 0)));
  release_traffic_lanes();
  EXPECT_EQ(nearest(p, nullptr, true, true), -1);  // not ready
}


// The queries over a grid of 100-unit blocks inside one region.
class RoadQueries : public road_test::road_network_test {
 protected:
  bool load_grid(uint32_t columns, uint32_t rows) {
    grid.columns = columns;
    grid.rows = rows;
    road_test::regions() = {{{-50, -10, -50}, {100.0f * columns + 50, 10, 100.0f * rows + 50}}};
    return load_and_build(road_grid(grid));
  }
  uint32_t street_lane(bool horizontal, uint32_t i, uint32_t j, uint32_t direction, uint32_t k = 0) {
    return lane_index(road_grid_street(grid, horizontal, i, j), direction, k);
  }
  vector3d middle(uint32_t lane) {
    const traffic_lane& l = g_traffic_lanes[lane];
    return vector3d_scale(vector3d_add(l.start, l.end), 0.5f);
  }
  road_grid_desc grid;
};

TEST_F(RoadQueries, SpotOnRoad) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 20}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  const int32_t lane = static_cast<int32_t>(lane_index(0, 1, 0));
  const vector3d zero(0, 0, 0);
  EXPECT_FALSE(vector3d_not_equal(find_spot_on_road(lane, 1.0f, 101.0f), zero));  // margin above the length
  const vector3d mid = find_spot_on_road(lane, 0.0f, 10.0f);
  EXPECT_FLOAT_EQ(mid.x, 50.0f);
  EXPECT_FLOAT_EQ(mid.z, 0.0f);  // on the segment's axis, not the lane's
  // A full fraction with margin 20 stays within 40 of the middle, one draw.
  srand(7);
  const int expected_draw = rand();
  srand(7);
  const vector3d spot = find_spot_on_road(lane, 2.0f, 20.0f);
  EXPECT_NEAR(spot.x, 50.0f + (2.0f * static_cast<float>(expected_draw) / 32767.0f - 1.0f) * 40.0f, 1e-3f);
  // Bad lanes and lanes not ready give the zero vector.
  for (int32_t bad : {-1, static_cast<int32_t>(g_traffic_lane_count)})
    EXPECT_FALSE(vector3d_not_equal(find_spot_on_road(bad, 0.0f, 0.0f), zero)) << bad;
  EXPECT_EQ(find_straight_lane(-1, vector3d(1, 0, 0)), -1);
  release_traffic_lanes();
  EXPECT_FALSE(vector3d_not_equal(find_spot_on_road(lane, 0.0f, 0.0f), zero));
}

TEST_F(RoadQueries, ParticularIntersectionIsTheFirstInIndexOrder) {
  ASSERT_TRUE(load_grid(2, 2));
  // Near the centre crossing (4 streets) the first crossing of 3 or more is
  // still (1, 0), the lowest index.
  const vector3d p = find_particular_intersection(vector3d(100, 0, 100), 1000.0f, 3, 4);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  const vector3d centre = find_particular_intersection(vector3d(100, 0, 100), 1000.0f, 4, 4);
  EXPECT_FLOAT_EQ(centre.z, 100.0f);
  // Out of reach, or streets of fewer lanes than asked: none.
  EXPECT_FALSE(vector3d_not_equal(find_particular_intersection(vector3d(600, 0, 100), 99.0f, 2, 0), vector3d(0, 0, 0)));
  EXPECT_FALSE(vector3d_not_equal(find_particular_intersection(vector3d(100, 0, 100), 1000.0f, 2, 5), vector3d(0, 0, 0)));
}

TEST_F(RoadQueries, ParticularLaneNeedsALengthAboveTheMinimum) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 60}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
  const traffic_lane& first = g_traffic_lanes[0];
  const float length = vector3d_sub(first.end, first.start).length();
  EXPECT_EQ(find_particular_lane(vector3d(50, 0, 0), 3.0f, length, 0), -1);
  EXPECT_EQ(find_particular_lane(vector3d(50, 0, 0), 3.0f, length - 0.01f, 0), 0);
  EXPECT_EQ(find_particular_lane(vector3d(50, 0, 0), 3.0f, 1.0f, 5), -1);  // 4 lanes both ways
  // A sphere over the second segment finds its lanes, in index order.
  std::vector<uint32_t> lanes;
  EXPECT_TRUE(find_lanes_in_sphere(vector3d(50, 0, 40), 8.0f, lanes));
  EXPECT_EQ(lanes, (std::vector<uint32_t>{4, 5, 6, 7}));
}

TEST_F(RoadQueries, ASecondNoGoZoneReplacesTheFirst) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 60}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
  EXPECT_TRUE(set_vehicle_nogo_zone(vector3d(50, 0, 0), 3.0f));
  EXPECT_EQ(g_vehicle_nogo_lanes, (std::vector<uint32_t>{0, 2}));
  EXPECT_TRUE(set_vehicle_nogo_zone(vector3d(50, 0, 40), 3.0f));
  EXPECT_EQ(g_vehicle_nogo_lanes, (std::vector<uint32_t>{4, 6}));
  EXPECT_FALSE(set_vehicle_nogo_zone(vector3d(50, 0, 500), 1.0f));
  EXPECT_TRUE(g_vehicle_nogo_lanes.empty());
  set_vehicle_nogo_zone(vector3d(50, 0, 40), 3.0f);
  clear_vehicle_nogo_zone();
  EXPECT_TRUE(g_vehicle_nogo_lanes.empty());
}

matrix4x4 g_camera;
const matrix4x4* camera_at() { return &g_camera; }

TEST_F(RoadQueries, InViewIsAheadOfTheCameraAndNearerThan120) {
  EXPECT_FALSE(is_point_in_view(vector3d(0, 0, 10)));  // no camera
  g_camera.set_identity();
  ai_world_services s = ai_world();
  s.camera_transform = camera_at;
  scoped_install<ai_world_services> on(ai_world, s);
  EXPECT_TRUE(is_point_in_view(vector3d(0, 0, 10)));
  EXPECT_TRUE(is_point_in_view(vector3d(100, 0, 60)));
  EXPECT_FALSE(is_point_in_view(vector3d(0, 0, -10)));  // behind
  EXPECT_FALSE(is_point_in_view(vector3d(0, 0, 120)));  // too far
}

TEST_F(RoadQueries, StraightContinuationAcrossACrossing) {
  ASSERT_TRUE(load_grid(2, 2));
  const uint32_t west = street_lane(true, 0, 1, 1);
  const uint32_t east_lanes = g_road_network->segments.data[road_grid_street(grid, true, 1, 1)]->lists[1].count;
  // Eastward into the centre crossing: the eastward street beyond, its last
  // lane of direction 1.
  EXPECT_EQ(find_straight_lane(static_cast<int32_t>(west), vector3d(1, 0, 0)),
            static_cast<int32_t>(street_lane(true, 1, 1, 1, east_lanes - 1)));
  // Against the reference the lane looks back to the grid's west edge, where
  // only the perpendicular streets meet it.
  EXPECT_EQ(find_straight_lane(static_cast<int32_t>(west), vector3d(-1, 0, 0)), -1);
}

TEST_F(RoadQueries, LaneChainsRunStraightToTheEdgeOrTheDistance) {
  ASSERT_TRUE(load_grid(3, 1));
  std::vector<uint32_t> chain;
  find_lane_chain(middle(street_lane(true, 0, 0, 1)), false, 1000.0f, chain);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(g_traffic_lanes[chain[0]].segment, road_network_segment(road_grid_street(grid, true, 1, 0)));
  EXPECT_EQ(g_traffic_lanes[chain[1]].segment, road_network_segment(road_grid_street(grid, true, 2, 0)));
  // The chain stops once its last lane lies wholly beyond the distance.
  find_lane_chain(middle(street_lane(true, 0, 0, 1)), false, 150.0f, chain);
  EXPECT_EQ(chain.size(), 1u);
  find_lane_chain(middle(street_lane(true, 0, 0, 1)), true, 1000.0f, chain);
  EXPECT_TRUE(chain.empty());
}

TEST_F(RoadQueries, AChainThatTurnsBackEndsAtTheFirstRepeat) {
  // Ten streets round a decagon: every crossing turns by 36 degrees. The
  // reference direction stays the first lane's, so the fourth street faces
  // against it and its straight continuation looks back to the third's lane.
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  const float pi = 3.14159265f;
  for (uint32_t i = 0; i < 10; ++i) {
    m.points.push_back({100.0f * std::cos(pi * i / 5.0f), 0.0f, 100.0f * std::sin(pi * i / 5.0f)});
    road_map_desc::segment s;
    s.point_a = static_cast<uint16_t>(i);
    s.point_b = static_cast<uint16_t>((i + 1) % 10);
    s.intersection[0] = static_cast<uint16_t>(i);
    s.intersection[1] = static_cast<uint16_t>((i + 1) % 10);
    m.segments.push_back(s);
    m.intersections.push_back(
        {static_cast<uint16_t>(i), 0, {static_cast<uint16_t>((i + 9) % 10), static_cast<uint16_t>(i)}});
  }
  road_test::regions() = {{{-200, -10, -200}, {200, 10, 200}}};
  ASSERT_TRUE(load_and_build(m));
  std::vector<uint32_t> chain;
  find_lane_chain(middle(lane_index(0, 1, 0)), false, 1e6f, chain);
  EXPECT_EQ(chain, (std::vector<uint32_t>{lane_index(1, 1, 1), lane_index(2, 1, 1), lane_index(3, 1, 1)}));
}

TEST_F(RoadQueries, RoutePolylinesThroughTheIntersections) {
  ASSERT_TRUE(load_grid(2, 1));
  const uint32_t a = street_lane(true, 0, 0, 1), b = street_lane(true, 1, 0, 1);
  std::vector<vector3d> points;
  std::vector<float> widths;
  auto xs = [&points] {
    std::vector<float> v;
    for (const vector3d& p : points) v.push_back(p.x);
    return v;
  };
  EXPECT_TRUE(lane_route_to_polyline({a}, points, widths));
  EXPECT_EQ(xs(), (std::vector<float>{0, 100}));
  EXPECT_EQ(widths, (std::vector<float>{12.0f}));
  EXPECT_TRUE(lane_route_to_polyline({a, b}, points, widths));
  EXPECT_EQ(xs(), (std::vector<float>{0, 100, 200}));
  // Goal first, as trick lines list it.
  EXPECT_TRUE(lane_route_to_polyline({b, a}, points, widths));
  EXPECT_EQ(xs(), (std::vector<float>{200, 100, 0}));
  EXPECT_FALSE(lane_route_to_polyline({}, points, widths));
  EXPECT_TRUE(points.empty());
  EXPECT_FALSE(lane_route_to_polyline({a, 100000}, points, widths));
}

TEST_F(RoadQueries, TrickLinesRunFromTheGoalBackToTheStartLane) {
  ASSERT_TRUE(load_grid(2, 2));
  const uint32_t from = street_lane(true, 0, 0, 1), to = street_lane(true, 1, 2, 1);
  std::vector<uint32_t> route;
  ASSERT_TRUE(find_trick_line(middle(from), middle(to), 1.0f, false, false, false, route));
  ASSERT_GE(route.size(), 3u);
  EXPECT_EQ(route.front(), to);
  EXPECT_EQ(route.back(), from);
  // Each lane is a successor (by segment) of the one listed after it.
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    lane_link_list next{};
    lane_neighbours(static_cast<int32_t>(route[i + 1]), 1, next, false, false, true, false, false);
    EXPECT_TRUE(next.contains(route[i])) << i;
  }
  // Starting inside the target sphere: the start lane alone.
  ASSERT_TRUE(find_trick_line(middle(from), middle(from), 1.0f, false, false, false, route));
  EXPECT_EQ(route, (std::vector<uint32_t>{from}));
}

// Seventeen dead-end streets round one crossing hold 68 lanes, but a lane's
// whole-crossing links stop at 64, so no lane lists the last street's lanes
// among its predecessors. From a lane of that street the search reaches the
// first street; the walk back finds no cheaper predecessor and gives up
// instead of circling between equally cheap lanes.
TEST_F(RoadQueries, ATrickLineWhoseWayBackIsCutGivesUp) {
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  m.points.push_back({0.0f, 0.0f, 0.0f});
  road_map_desc::intersection centre;
  for (uint16_t i = 0; i < 17; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 17.0f;
    m.points.push_back({100.0f * std::cos(angle), 0.0f, 100.0f * std::sin(angle)});
    road_map_desc::segment s;
    s.point_a = 0;
    s.point_b = static_cast<uint16_t>(i + 1);
    s.intersection[0] = 0;
    m.segments.push_back(s);
    centre.segments.push_back(i);
  }
  m.intersections = {centre};
  road_test::regions() = {{{-200, -10, -200}, {200, 10, 200}}};
  ASSERT_TRUE(load_and_build(m));
  ASSERT_EQ(g_traffic_lane_count, 68u);
  const uint32_t from = lane_index(16, 1, 0), to = lane_index(0, 1, 0);
  std::vector<uint32_t> route{7};
  EXPECT_FALSE(find_trick_line(middle(from), middle(to), 1.0f, false, false, true, route));
  EXPECT_TRUE(route.empty());
  // The other way round the links hold: the route is found.
  EXPECT_TRUE(find_trick_line(middle(to), middle(lane_index(1, 1, 0)), 1.0f, false, false, true, route));
  EXPECT_EQ(route.back(), to);
}

TEST_F(RoadQueries, ATrickLineToAnUnconnectedRoadFails) {
  road_test::regions() = {{{-10, -10, -20}, {110, 10, 60}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
  std::vector<uint32_t> route{99};
  EXPECT_FALSE(find_trick_line(vector3d(50, 0, 0), vector3d(50, 0, 40), 1.0f, false, false, false, route));
  EXPECT_TRUE(route.empty());
  EXPECT_FALSE(vector3d_not_equal(nearest_lane_direction(vector3d(50, 0, 3)), vector3d(-1, 0, 0)));
}

}  // namespace
