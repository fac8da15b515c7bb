#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_pool_test_support.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "fixtures/roads/road_network_builder.h"

namespace {

class TrafficStep : public traffic_test::pool_test {
 protected:
  // Straight lanes along x with no intersections: no successors.
  void SetUp() override {
    pool_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {150, 10, 250}}};
    ASSERT_TRUE(load_and_build(road_test::isolated_segments(5, road_profile_two_way())));
    ASSERT_GE(g_traffic_lane_count, 20u);
  }
  float lane_length(uint32_t lane) const {
    return vector3d_distance(g_traffic_lanes[lane].start, g_traffic_lanes[lane].end);
  }
};

TEST_F(TrafficStep, LeaderGapsChooseTheSpeed) {
  struct row {
    float gap;
    float leader_speed;
    float expected;
  } rows[] = {
      {10.9f, 7.0f, 0.0f},
      {16.4f, 0.0f, (16.4f * 16.4f - 121.0f) / 151.25f * 7.0f},
      {16.4f, 7.0f, 7.0f},  // never below the leader's speed
      {20.0f, 0.0f, 7.0f + 5.0f / 15.0f},  // the free speed of pool index 1
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.gap);
    reset();
    traffic_vehicle* leader = place(0, 40.0f, c.leader_speed);
    traffic_vehicle* follower = place(0, 40.0f - c.gap, 3.0f);
    ASSERT_EQ(m().index_of(follower), 1u);
    ASSERT_EQ(follower->next, leader);
    simulate(0.001f);
    EXPECT_NEAR(follower->target_speed, c.expected, 1e-3f);
  }
}

TEST_F(TrafficStep, FreeSpeedFollowsThePoolIndex) {
  traffic_vehicle* records[17];
  for (uint32_t i = 0; i < 17; ++i) records[i] = place(i, 5.0f, 1.0f);
  simulate(0.001f);
  EXPECT_FLOAT_EQ(records[0]->target_speed, 7.0f);
  EXPECT_FLOAT_EQ(records[16]->target_speed, 7.0f);
  EXPECT_FLOAT_EQ(records[15]->target_speed, 12.0f);
  EXPECT_FLOAT_EQ(records[5]->target_speed, 7.0f + 5.0f * 5.0f / 15.0f);
}

TEST_F(TrafficStep, AtTheEndOfALaneWithNoWayOnTheRecordStopsAndRests) {
  const float length = lane_length(0);
  traffic_vehicle* r = place(0, length - 3.0f, 2.0f);
  ASSERT_EQ(r->next_lane, -1);
  bool rested = false;
  for (int k = 0; k < 20 && !rested; ++k) {
    g_traffic.clock += 0.1f;
    simulate(0.1f);
    rested = m().is_resting(m().index_of(r));
  }
  ASSERT_TRUE(rested);
  EXPECT_EQ(r->speed, 0.0f);
  EXPECT_EQ(g_traffic_stopped_list.back(), r->handle);
  const vector3d at = position(r);
  // Resting, it is skipped; a second later it is stepped again.
  simulate(0.1f);
  EXPECT_EQ(position(r).x, at.x);
  traffic_release_stopped(m());
  EXPECT_TRUE(m().is_resting(m().index_of(r)));
  g_traffic.clock += 1.01f;
  traffic_release_stopped(m());
  EXPECT_FALSE(m().is_resting(m().index_of(r)));
  EXPECT_TRUE(g_traffic_stopped_list.empty());
}

TEST_F(TrafficStep, BeyondTheCullDistanceARecordFinishesItsStepThenGoes) {
  traffic_vehicle* r = place(0, 10.0f, 8.0f);
  g_traffic.camera_position = vector3d(700, 0, 0);
  const float x = position(r).x;
  simulate(0.1f);
  EXPECT_EQ(r->lod_state, 4);
  EXPECT_NE(position(r).x, x) << "the step it was culled in still moves it";
  // It fades out over 0.5 s without moving, then is queued.
  const float after = position(r).x;
  int steps = 0;
  while (g_traffic_removal_queue.empty() && steps < 10) {
    simulate(0.1f);
    ++steps;
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(position(r).x, after);
  ASSERT_EQ(g_traffic_removal_queue.size(), 1u);
  EXPECT_EQ(g_traffic_removal_queue[0], r->handle);
  traffic_process_removals();
  EXPECT_FALSE(m().is_in_use(0));
  EXPECT_EQ(m().count, 0);
}

TEST_F(TrafficStep, TheNearListKeepsTheSixteenNearestWithinEightyMetres) {
  static traffic_vehicle records[18];
  traffic_near_list list{};
  for (uint32_t i = 0; i < 18; ++i) {
    records[i] = traffic_vehicle();
    records[i].transform.m[3][0] = i < 17 ? 70.0f - static_cast<float>(i) : 85.0f;
    traffic_near_list_insert(list, &records[i], vector3d(0, 0, 0));
  }
  EXPECT_EQ(list.count, 16u);
  bool farthest_in = false;
  for (uint32_t k = 0; k < list.count; ++k) farthest_in = farthest_in || list.entries[k].record == &records[0];
  EXPECT_FALSE(farthest_in) << "the 17th (at 70 m) makes room";
}

TEST_F(TrafficStep, TheSortPutsALaneRearToFrontAndDropsARecordWithNoPosition) {
  traffic_vehicle* a = place(0, 10.0f);
  traffic_vehicle* b = place(0, 50.0f);
  traffic_vehicle* c = place(0, 30.0f);
  // The list holds c, b, a: c at 30, b at 50, a at 10 from rear to front.
  ASSERT_EQ(m().first_on_lane(0), c);
  traffic_sort_lane(m(), 0);
  EXPECT_EQ(m().first_on_lane(0), a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(m().head, a);
  EXPECT_EQ(m().tail, b);
  // A position that is not a number can never be ordered.
  c->transform.m[3][0] = std::numeric_limits<float>::quiet_NaN();
  traffic_sort_lane(m(), 0);
  ASSERT_EQ(g_traffic_removal_queue.size(), 1u);
  EXPECT_EQ(g_traffic_removal_queue[0], c->handle);
  EXPECT_EQ(m().count, 3);
}

TEST_F(TrafficStep, StaleObstaclePairsGoAndTheListHoldsSixtyFour) {
  traffic_vehicle* r = place(0, 10.0f, 5.0f);
  EXPECT_TRUE(traffic_obstacle_add(r, 0));
  EXPECT_FALSE(traffic_obstacle_add(r, 0)) << "one pair per record";
  EXPECT_NE(r->flags & traffic_flag_obstacle, 0u);
  simulate(0.01f);
  EXPECT_EQ(r->target_speed, 0.0f);
  // The obstacle entity is gone: the record is released.
  traffic_check_obstacles(m());
  EXPECT_EQ(g_traffic_obstacles.count, 0u);
  EXPECT_EQ(r->flags & traffic_flag_obstacle, 0u);
  static traffic_vehicle many[65];
  for (traffic_vehicle& v : many) v = traffic_vehicle();
  for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(traffic_obstacle_add(&many[i], 0));
  EXPECT_FALSE(traffic_obstacle_add(&many[64], 0));
  g_traffic_obstacles.count = 0;
}

// A record enters its lane when every way on is taken: at the default
// density a lane that holds a vehicle is no way on, so it gets none. Standing
// at the end it looks again, and takes a way once one has cleared.
class TrafficStepOnAGrid : public traffic_test::pool_test {
 protected:
  void SetUp() override {
    pool_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {250, 10, 250}}};
    ASSERT_TRUE(load_and_build(road_grid(road_grid_desc{})));
  }
  static lane_link_list ways_on(uint32_t lane) {
    lane_link_list out{};
    lane_neighbours(static_cast<int32_t>(lane), 1, out, false, true, false, false, false);
    return out;
  }
};

TEST_F(TrafficStepOnAGrid, ARecordWithNoWayOnTakesOneOnceItClears) {
  uint32_t lane = 0;
  while (lane < g_traffic_lane_count && ways_on(lane).count == 0) ++lane;
  ASSERT_LT(lane, g_traffic_lane_count);
  const lane_link_list ways = ways_on(lane);
  std::vector<uint32_t> blockers;
  for (uint32_t k = 0; k < ways.count; ++k) {
    blockers.push_back(m().index_of(place(ways.lanes[k], 2.0f)));
    // Parked with their way on taken too, so they stay where they are.
    at_index(blockers.back())->next_lane = -1;
  }
  const float length = vector3d_distance(g_traffic_lanes[lane].start, g_traffic_lanes[lane].end);
  traffic_vehicle* r = place(lane, length - 3.0f, 0.0f);
  ASSERT_EQ(r->next_lane, -1) << "every way on was taken as it entered";

  // Still taken: it goes on waiting.
  simulate(0.1f);
  EXPECT_EQ(r->next_lane, -1);
  EXPECT_EQ(last_buffer, 0u);

  for (uint32_t i : blockers) traffic_remove_record(m(), at_index(i));
  m().set_resting(m().index_of(r), false);
  simulate(0.1f);
  ASSERT_GE(r->next_lane, 0) << "a cleared way on is taken";
  EXPECT_TRUE(ways.contains(static_cast<uint32_t>(r->next_lane)));
}

}  // namespace
