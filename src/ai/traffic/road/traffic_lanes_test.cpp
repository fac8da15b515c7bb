#include "ai/traffic/road/traffic_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/traffic/road/road_network_test_support.h"

namespace {

using TrafficLanes = road_test::road_network_test;

std::vector<uint32_t> listed(const lane_link_list& l) { return {l.lanes, l.lanes + l.count}; }

std::vector<uint32_t> listed_segment(uint32_t direction) {
  const mash_vector<uint16_t>& list = g_road_network->segments[0]->lists[direction];
  return {list.begin(), list.end()};
}

// Lane counts by profile: one isolated segment per row.
TEST_F(TrafficLanes, LaneCountsFollowTheProfile) {
  road_map_desc::profile no_lanes = road_profile_two_way();
  no_lanes.flags = 0;
  road_map_desc::profile open = road_profile_two_way();
  open.flags |= road_profile::flag_open;
  const struct row {
    road_map_desc::profile profile;
    uint8_t fewer;
    uint8_t closed_side1;
    int32_t direction0, direction1;
  } rows[] = {
      {road_profile_two_way(12.0f), 0, 0, 2, 2},
      {road_profile_two_way(12.0f), 2, 0, 1, 1},
      {road_profile_two_way(4.0f), 2, 0, 0, 0},
      {road_profile_one_way(12.0f, 0), 0, 0, 0, 4},
      {road_profile_one_way(12.0f, 0), 2, 0, 0, 2},
      {road_profile_one_way(12.0f, 255), 0, 0, 4, 0},
      {road_profile_single_lane(), 2, 0, 1, 1},
      {no_lanes, 0, 0, 0, 0},
      {road_profile_two_way(12.0f), 0, 2, 2, 0},
      {open, 0, 2, 2, 2},
  };
  road_map_desc m = road_test::isolated_segments(std::size(rows), road_profile_two_way());
  m.profiles.clear();
  for (size_t i = 0; i < std::size(rows); ++i) {
    m.profiles.push_back(rows[i].profile);
    m.segments[i].profile = static_cast<uint16_t>(i);
    m.segments[i].flags = rows[i].fewer;
    m.segments[i].side_flags[1] = rows[i].closed_side1;
  }
  ASSERT_TRUE(load_and_build(m));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const road_segment* s = g_road_network->segments[static_cast<uint32_t>(i)];
    EXPECT_EQ(road_segment_lane_count(s, 0), rows[i].direction0) << i;
    EXPECT_EQ(road_segment_lane_count(s, 1), rows[i].direction1) << i;
    EXPECT_EQ(static_cast<int32_t>(s->lists[0].count), rows[i].direction0) << i;
    EXPECT_EQ(static_cast<int32_t>(s->lists[1].count), rows[i].direction1) << i;
  }
}

// Untrimmed lanes (no junctions) show the lateral offsets: a segment along
// +x has its side vector on +z; direction 1 lanes sit at -offset.
TEST_F(TrafficLanes, LaneOffsetsOfTwoWayOneWayAndSingleLaneRoads) {
  road_map_desc m = road_test::isolated_segments(3, road_profile_two_way());
  road_map_desc::profile two_way = road_profile_two_way(12.0f);
  two_way.median_offset = 1.0f;
  m.profiles = {two_way, road_profile_one_way(12.0f, 0), road_profile_single_lane()};
  m.segments[1].profile = 1;
  m.segments[2].profile = 2;
  ASSERT_TRUE(load_and_build(m));
  // Two-way: direction 0 (b to a) at +z 3.5 and 8.5, direction 1 at -z.
  EXPECT_FLOAT_EQ(lane_of(0, 0, 0).start.z, 3.5f);
  EXPECT_FLOAT_EQ(lane_of(0, 0, 1).start.z, 8.5f);
  EXPECT_FLOAT_EQ(lane_of(0, 1, 1).start.z, -8.5f);
  EXPECT_FLOAT_EQ(lane_of(0, 0, 0).start.x, 100.0f);
  EXPECT_FLOAT_EQ(lane_of(0, 0, 0).end.x, 0.0f);
  EXPECT_FLOAT_EQ(lane_of(0, 1, 0).start.y, -0.2f);
  EXPECT_FLOAT_EQ(lane_of(0, 1, 0).unit_direction.x, 1.0f);
  EXPECT_FLOAT_EQ(lane_of(0, 0, 0).unit_direction.x, -1.0f);
  // One-way, four lanes: symmetric about the axis.
  const float z1 = 40.0f;
  const float offsets[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(lane_of(1, 1, i).start.z, z1 - offsets[i]) << i;
  // Single lane: on the axis, not lowered.
  EXPECT_FLOAT_EQ(lane_of(2, 0, 0).start.z, 80.0f);
  EXPECT_FLOAT_EQ(lane_of(2, 1, 0).end.z, 80.0f);
  EXPECT_FLOAT_EQ(lane_of(2, 1, 0).start.y, 0.0f);
  // Capacity (100 / 11 rounded) and the open-sides test, made by the build.
  EXPECT_EQ(lane_of(0, 1, 0).capacity, 9u);
  EXPECT_EQ(lane_of(0, 1, 0).cached_flags, 1u);
  EXPECT_EQ(lane_of(2, 1, 0).cached_flags, 2u);
}

// Lane ends are trimmed at the crossing line of a junction with corner
// nodes: at end b of a grid street the crossing along the corners lies
// 14.56 before the crossing point (corner curve middle 12.56, half a 4-wide
// crossing), and the lane stops 2.4 short of it.
TEST_F(TrafficLanes, LaneEndsAreTrimmedPerBoundaryKind) {
  road_grid_desc grid;
  ASSERT_TRUE(load_and_build(road_grid(grid)));
  const uint16_t street = road_grid_street(grid, true, 0, 1);  // (0,100) to (100,100)
  EXPECT_NEAR(lane_of(street, 1, 0).start.x, 16.96f, 1e-3f);
  EXPECT_NEAR(lane_of(street, 1, 0).end.x, 83.04f, 1e-3f);
  EXPECT_NEAR(lane_of(street, 0, 1).start.x, 83.04f, 1e-3f);
  EXPECT_NEAR(lane_of(street, 0, 1).end.z, 107.5f, 1e-4f);
}

TEST_F(TrafficLanes, AJunctionOfOpenSidedStreetsTrimsNineBack) {
  // Three streets without nodes (both sides open) meeting at (100, 0).
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  m.points = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {100, 0, 100}};
  auto seg = [&](uint16_t a, uint16_t b, uint16_t xa, uint16_t xb) {
    road_map_desc::segment s;
    s.point_a = a;
    s.point_b = b;
    s.intersection[0] = xa;
    s.intersection[1] = xb;
    m.segments.push_back(s);
  };
  seg(0, 1, 0xffff, 0);
  seg(1, 2, 0, 0xffff);
  seg(1, 3, 0, 0xffff);
  m.intersections = {{1, 0, {0, 1, 2}}};
  ASSERT_TRUE(load_and_build(m));
  EXPECT_FLOAT_EQ(lane_of(0, 1, 0).end.x, 91.0f);
  EXPECT_FLOAT_EQ(lane_of(0, 1, 0).start.x, 0.0f);  // no junction at end a
  EXPECT_FLOAT_EQ(lane_of(1, 0, 0).end.x, 109.0f);
}

// At the 4-way crossing (1, 1) of a 2 x 2 grid, eastbound lane 0 goes on
// straight and turns north (turn < 0), lane 1 goes on straight and turns
// south; none turns back west.
TEST_F(TrafficLanes, SuccessorsAtAFourWayCrossing) {
  road_grid_desc grid;
  ASSERT_TRUE(load_and_build(road_grid(grid)));
  const uint16_t west = road_grid_street(grid, true, 0, 1);
  const uint16_t east = road_grid_street(grid, true, 1, 1);
  const uint16_t north = road_grid_street(grid, false, 1, 1);
  const uint16_t south = road_grid_street(grid, false, 1, 0);
  lane_link_list out{};
  lane_links(lane_index(west, 1, 0), 1, out, false, true, false);
  EXPECT_EQ(listed(out), (std::vector<uint32_t>{lane_index(east, 1, 0), lane_index(north, 1, 0)}));
  out.count = 0;
  lane_links(lane_index(west, 1, 1), 1, out, false, true, false);
  EXPECT_EQ(listed(out), (std::vector<uint32_t>{lane_index(east, 1, 1), lane_index(south, 0, 1)}));
  // Predecessors: the lanes whose successors hold the lane.
  out.count = 0;
  lane_links(lane_index(north, 1, 0), 0, out, false, true, false);
  EXPECT_TRUE(out.contains(lane_index(west, 1, 0)));
  EXPECT_FALSE(out.contains(lane_index(west, 1, 1)));
  // The whole-intersection set: every lane at both ends but the lane.
  out.count = 0;
  lane_links(lane_index(west, 1, 0), 1, out, false, true, true);
  EXPECT_FALSE(out.contains(lane_index(west, 1, 0)));
  EXPECT_TRUE(out.contains(lane_index(west, 0, 1)));
  EXPECT_TRUE(out.contains(lane_index(south, 0, 0)));
}

// Two segments meeting at a sharp angle: the junction of exactly two is
// pass-through, so the lane bending back is kept; a third street makes it a
// normal junction where it is dropped.
road_map_desc bend_back(bool third) {
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  m.points = {{0, 0, 0}, {100, 0, 0}, {0, 0, 10}, {100, 0, -100}};
  road_map_desc::segment s0, s1, s2;
  s0.point_a = 0, s0.point_b = 1, s0.intersection[1] = 0;
  s1.point_a = 1, s1.point_b = 2, s1.intersection[0] = 0;
  s2.point_a = 1, s2.point_b = 3, s2.intersection[0] = 0;
  m.segments = {s0, s1};
  m.intersections = {{1, 0, {0, 1}}};
  if (third) {
    m.segments.push_back(s2);
    m.intersections[0].segments.push_back(2);
  }
  return m;
}

TEST_F(TrafficLanes, ABendBackIsKeptAtAPassThroughJunction) {
  ASSERT_TRUE(load_and_build(bend_back(false)));
  EXPECT_TRUE(road_intersection_is_pass_through(g_road_network->intersections[0]));
  lane_link_list out{};
  lane_links(lane_index(0, 1, 0), 1, out, false, true, false);
  EXPECT_TRUE(out.contains(lane_index(1, 1, 0)));
}

TEST_F(TrafficLanes, ABendBackIsDroppedAtANormalJunction) {
  ASSERT_TRUE(load_and_build(bend_back(true)));
  EXPECT_FALSE(road_intersection_is_pass_through(g_road_network->intersections[0]));
  lane_link_list out{};
  lane_links(lane_index(0, 1, 0), 1, out, false, true, false);
  EXPECT_FALSE(out.contains(lane_index(1, 1, 0)));
  EXPECT_TRUE(out.contains(lane_index(2, 1, 0)));
}

// The fixed continuations of lanes 558, 561 and 562 apply when a lane has
// no successor and restricted lanes are not allowed, and only when both
// lanes exist.
TEST_F(TrafficLanes, FixedContinuationsOfTheCityLanes) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(142, road_profile_two_way())));
  ASSERT_GE(g_traffic_lane_count, 565u);
  const struct {
    uint32_t from, to;
  } rows[] = {{558, 564}, {561, 556}, {562, 557}};
  for (const auto& r : rows) {
    lane_link_list out{};
    lane_links(static_cast<int32_t>(r.from), 1, out, false, false, false);
    EXPECT_EQ(listed(out), std::vector<uint32_t>{r.to}) << r.from;
    out.count = 0;
    lane_links(static_cast<int32_t>(r.from), 1, out, false, true, false);
    EXPECT_EQ(out.count, 0u) << r.from;
    out.count = 0;
    lane_links(static_cast<int32_t>(r.to), 0, out, false, false, false);
    EXPECT_EQ(listed(out), std::vector<uint32_t>{r.from}) << r.to;
  }
}

TEST_F(TrafficLanes, NoFixedContinuationToALaneThatDoesNotExist) {
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(141, road_profile_two_way())));
  ASSERT_EQ(g_traffic_lane_count, 564u);  // lanes 0..563
  lane_link_list out{};
  lane_links(558, 1, out, false, false, false);
  EXPECT_EQ(out.count, 0u);
  lane_links(561, 1, out, false, false, false);
  EXPECT_EQ(listed(out), std::vector<uint32_t>{556});
}

TEST_F(TrafficLanes, RegionListsHoldLanesStartingOrEndingInside) {
  road_test::regions() = {{{-1, -10, -50}, {40, 10, 50}}, {{60, -10, -50}, {120, 10, 50}}, {{40, -10, 200}, {60, 10, 300}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  for (uint32_t r = 0; r < 2; ++r) {
    const region_lane_list list = traffic_region_lanes(r);
    EXPECT_EQ(std::vector<uint32_t>(list.first, list.first + list.count), (std::vector<uint32_t>{0, 1, 2, 3})) << r;
  }
  EXPECT_EQ(traffic_region_lanes(2).count, 0u);
  EXPECT_EQ(traffic_region_lanes(9).count, 0u);
}

// Lane lists the file did not leave empty are emptied before the build
// fills them, so no index of the file reaches the lane table.
TEST_F(TrafficLanes, TheBuildEmptiesLaneListsFirst) {
  ASSERT_TRUE(load(road_test::isolated_segments(1, road_profile_two_way())));
  g_road_network->segments[0]->lists[1].push_back(9999);
  build_traffic_lanes();
  EXPECT_EQ(listed_segment(1), (std::vector<uint32_t>{2, 3}));
}

TEST_F(TrafficLanes, TheLaneTableStopsAtItsCapacityWithOneReport) {
  // 2501 segments of 2 + 2 lanes would make 10004.
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2501, road_profile_two_way())));
  EXPECT_EQ(g_traffic_lane_count, traffic_lane_capacity);
  EXPECT_TRUE(capture_.contains("OUT_OF_MEMORY, traffic_lane")) << capture_.text();
  EXPECT_EQ(g_road_network->segments[2500]->lists[1].count, 0u);
}

TEST(LaneSet64, KeepsFirstFoundOrderAndIgnoresBeyond64) {
  lane_set64 set;
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 80; ++i) {
    const uint32_t lane = (i * 37u) % 101u;  // collides in the 17 buckets
    const bool fresh = std::find(expected.begin(), expected.end(), lane) == expected.end() && expected.size() < 64;
    EXPECT_EQ(set.insert(lane), fresh) << i;
    if (fresh) expected.push_back(lane);
    EXPECT_FALSE(set.insert(lane));
  }
  ASSERT_EQ(set.size(), 64u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(set.at(i), expected[i]);
}

TEST_F(TrafficLanes, NeighboursWaitForTheTableAndSkipTheNoGoZone) {
  road_grid_desc grid;
  ASSERT_TRUE(load(road_grid(grid)));
  lane_link_list out{};
  lane_neighbours(0, 1, out, false, true, false, false, false);
  EXPECT_EQ(out.count, 0u);  // not built yet
  build_traffic_lanes();
  const uint16_t west = road_grid_street(grid, true, 0, 1);
  const uint16_t east = road_grid_street(grid, true, 1, 1);
  const uint16_t north = road_grid_street(grid, false, 1, 1);
  g_vehicle_nogo_lanes = {lane_index(north, 1, 0)};
  lane_neighbours(lane_index(west, 1, 0), 1, out, false, true, false, false, true);
  EXPECT_EQ(listed(out), std::vector<uint32_t>{lane_index(east, 1, 0)});
  // By segment: every lane of each successor's segment and direction, once.
  out.count = 0;
  lane_neighbours(lane_index(west, 1, 0), 1, out, false, true, true, false, false);
  EXPECT_EQ(listed(out), (std::vector<uint32_t>{lane_index(east, 1, 0), lane_index(east, 1, 1),
                                                lane_index(north, 1, 0), lane_index(north, 1, 1)}));
  // Lanes already in the caller's list are not added again.
  lane_neighbours(lane_index(west, 1, 0), 1, out, false, true, true, false, false);
  EXPECT_EQ(out.count, 4u);
}

TEST_F(TrafficLanes, SpectacleWeightsTouchLanesOncePerStampAndStayAtLeastZero) {
  road_test::regions() = {{{-1, -10, -50}, {120, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
  // The sphere reaches the direction 1 lanes (z -2.5 and -7.5) only.
  spectacle_visitor v{vector3d(50, 0, -5), 3.0f, 5, road_region_search_begin()};
  v.visit(0);
  v.visit(0);
  EXPECT_EQ(lane_of(0, 1, 0).spectacle_weight, 5u);
  EXPECT_EQ(lane_of(0, 1, 1).spectacle_weight, 5u);
  EXPECT_EQ(lane_of(0, 0, 0).spectacle_weight, 0u);
  spectacle_visitor away{vector3d(50, 0, -5), 3.0f, -9, road_region_search_begin()};
  away.visit(0);
  EXPECT_EQ(lane_of(0, 1, 0).spectacle_weight, 0u);
  EXPECT_TRUE(capture_.contains("below 0")) << capture_.text();
}

TEST_F(TrafficLanes, SpectacleWeightsUpdateAddsEachSphereThenTakesTheRemovedAway) {
  road_test::regions() = {{{-1, -10, -50}, {120, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
  spectacle_sphere_list added{}, removed{};
  // Two spheres over the same lanes: each is its own search, so both count;
  // the third misses the region's box.
  added.spheres[0] = {vector3d(50, 0, -5), 3.0f};
  added.spheres[1] = {vector3d(52, 0, -5), 3.0f};
  added.spheres[2] = {vector3d(500, 0, -5), 3.0f};
  added.count = 3;
  spectacle_weights_update(added, removed);
  EXPECT_EQ(lane_of(0, 1, 0).spectacle_weight, 2u);
  EXPECT_EQ(lane_of(0, 0, 0).spectacle_weight, 0u);
  removed.spheres[0] = added.spheres[0];
  removed.count = 1;
  added.count = 0;
  spectacle_weights_update(added, removed);
  EXPECT_EQ(lane_of(0, 1, 0).spectacle_weight, 1u);
  EXPECT_EQ(lane_of(0, 1, 1).spectacle_weight, 1u);
}

}  // namespace
