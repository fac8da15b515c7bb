#include "ai/traffic/road/road_queries.h"

#include <gtest/gtest.h>

#include "ai/traffic/road/road_network_test_support.h"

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

}  // namespace
