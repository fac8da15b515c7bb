#include "ai/traffic/brain/vehicle_dodge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/follow_lane.h"
#include "ai/traffic/brain/guard_test_support.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai_test_support.h"

namespace {

// Lanes 1, 0 and 2 are the three lanes (0 innermost) of one road running
// north at x = -4, 0 and 4; lane 3 is alone on its road at x = 20; lane 4
// runs at height 5 at x = 40; lane 5 has no length.
class Dodging : public vehicle_ai_test::driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    saved_lanes = g_traffic_lanes;
    saved_count = g_traffic_lane_count;
    add_lane({0, 0, 0}, {0, 0, 50}, 1, &road);
    add_lane({-4, 0, 0}, {-4, 0, 50}, 0, &road);
    add_lane({4, 0, 0}, {4, 0, 50}, 2, &road);
    add_lane({20, 0, 0}, {20, 0, 50}, 0, &single_road);
    add_lane({40, 5, 0}, {40, 5, 50}, 0, nullptr);
    add_lane({60, 0, 10}, {60, 0, 10}, 0, nullptr);
    for (uint16_t i : {1, 0, 2}) road_lists[1].push_back(i);
    single_lists[1].push_back(3);
    road.lists = road_lists;
    single_road.lists = single_lists;
    g_traffic_lanes = lanes;
    g_traffic_lane_count = 6;
    g_live_vehicle_list.clear();
    world.emplace();
  }
  void TearDown() override {
    world.reset();
    g_live_vehicle_list.clear();
    g_traffic_lanes = saved_lanes;
    g_traffic_lane_count = saved_count;
    driven_car::TearDown();
  }
  void add_lane(const vector3d& a, const vector3d& b, uint8_t index, road_segment* segment) {
    traffic_lane& l = lanes[used++];
    l.start = a;
    l.end = b;
    const vector3d d = vector3d_sub(b, a);
    l.unit_direction = d.length_squared() > 0.0f ? vector3d_unit(d) : vector3d(0, 0, 0);
    l.index = index;
    l.direction = 1;
    l.segment = segment;
  }
  // A go-to driver on the lane at p facing north, its follow-lane state
  // below.
  void drive(int32_t lane, const vector3d& p, uint32_t flags = 0) {
    traffic_vehicle_set_purpose(ai, vehicle_purpose_go_to);
    ai->set_vehicle_flags(flags);
    record().set_lane(lane);
    place(p, vector3d(0, 0, 1));
  }
  ai_vehicle_state_dodge* push_dodge() {
    return static_cast<ai_vehicle_state_dodge*>(ai->brain->push_state(ai_vehicle_state_kind_dodge));
  }
  bool requested(uint32_t kind) const {
    return std::find(ai->brain->pending.begin(), ai->brain->pending.end(), kind) != ai->brain->pending.end();
  }

  traffic_lane lanes[6];
  uint32_t used = 0;
  road_segment road{}, single_road{};
  mash_vector<uint16_t> road_lists[2]{}, single_lists[2]{};
  traffic_lane* saved_lanes = nullptr;
  uint32_t saved_count = 0;
  std::optional<guard_test::obstacles> world;
};

// The outermost lane dodges inward and lane 0 outward whatever blocks the
// neighbour; a middle lane takes the free side; a lone lane keeps s = -1
// with no dodge lane and an offset line 3 m to that side.
TEST_F(Dodging, TheSideByLaneAndWhatIsFree) {
  struct row {
    const char* what;
    int32_t lane;
    float x, blocked_x;  // the car's x; a box on the road at this x (0: none)
    int32_t side, dodge_lane;
  } rows[] = {
      {"outermost, inner neighbour blocked", 2, 4, 0.01f, -1, 0},
      {"lane 0, outer neighbour blocked", 1, -4, 0.01f, 1, 0},
      {"middle, lower blocked", 0, 0, -4, 1, 2},
      {"middle, upper blocked", 0, 0, 4, -1, 1},
      {"alone on its road", 3, 20, 0, -1, -1},
  };
  for (const row& r : rows) {
    world.emplace();
    if (r.blocked_x != 0.0f) world->box(vector3d(r.blocked_x, 0, 15));
    drive(r.lane, vector3d(r.x, 0, 10));
    ai_vehicle_state_dodge d(&record());
    EXPECT_EQ(d.side, r.side) << r.what;
    EXPECT_EQ(d.dodge_lane_index, r.dodge_lane) << r.what;
    // The lanes run north: side +1 is toward +x.
    EXPECT_FLOAT_EQ(d.offset_start.x, r.x + 3.0f * static_cast<float>(r.side)) << r.what;
    EXPECT_FLOAT_EQ(d.offset_end.z, 50.0f) << r.what;
    EXPECT_EQ(d.guard_on_dodge_lane->is_active(), r.dodge_lane >= 0) << r.what;
  }
}

// Both guards run 2 m to speed / 6 + length + 2 m ahead of the vehicle's
// projection on their lane, one unit above the lane point, at any height.
TEST_F(Dodging, GuardsLieAlongTheLanesOneUnitUp) {
  drive(4, vector3d(40, 5, 10));
  record().speed = 6.0f;
  ai_vehicle_state_dodge d(&record());
  const ai_vehicle_guard_capsule& g = *d.guard_ahead;
  EXPECT_FLOAT_EQ(g.a.y, 6.0f);
  EXPECT_FLOAT_EQ(g.b.y, 6.0f);
  EXPECT_FLOAT_EQ(g.a.z, 12.0f);
  EXPECT_FLOAT_EQ(g.b.z, 17.0f);
  EXPECT_FLOAT_EQ(g.radius, 1.0f);

  world->box(vector3d(-4, 0, 15));
  drive(0, vector3d(0, 0, 10));
  record().speed = 0.0f;
  record().reversed = 1;
  ai_vehicle_state_dodge back(&record());
  ASSERT_EQ(back.dodge_lane_index, 2);
  const ai_vehicle_guard_capsule& h = *back.guard_on_dodge_lane;
  EXPECT_FLOAT_EQ(h.a.x, 4.0f);
  EXPECT_FLOAT_EQ(h.a.z, 8.0f) << "reversed: against the lane";
  EXPECT_FLOAT_EQ(h.b.z, 4.0f);
  EXPECT_FLOAT_EQ(back.guard_ahead->b.z, 4.0f);
  record().reversed = 0;
}

// A lane without length gives zero directions: the offset line and the
// guards collapse onto the lane point, and the dodge ends at once (its lane
// end is passed).
TEST_F(Dodging, ALaneWithoutLengthCollapsesAndEnds) {
  drive(5, vector3d(60, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->offset_start.x, 60.0f);
  EXPECT_FLOAT_EQ(d->offset_end.x, 60.0f);
  EXPECT_FLOAT_EQ(d->guard_ahead->a.y, 1.0f);
  EXPECT_FLOAT_EQ(d->guard_ahead->b.z, 10.0f);
  d->frame_advance(0.1f);
  EXPECT_FALSE(d->is_active());
}

// Blocked ahead with a free neighbour: steer onto it, and once within 1 m
// of it, drive it and end.
TEST_F(Dodging, OntoAFreeNeighbourWhenTheWayAheadIsBlocked) {
  world->box(vector3d(0, 0.5f, 15));
  world->box(vector3d(-4, 0, 15));
  drive(0, vector3d(0, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  ASSERT_EQ(d->dodge_lane_index, 2);
  d->frame_advance(0.1f);
  EXPECT_TRUE(d->is_active());
  EXPECT_GT(d->controls.steering, 0.0f) << "toward +x";
  EXPECT_EQ(d->controls.drive_mode, vehicle_drive_forward);
  EXPECT_EQ(d->controls.gas_pedal, 1.0f);

  place(vector3d(3.5f, 0, 11), vector3d(0, 0, 1));
  d->frame_advance(0.1f);
  EXPECT_FALSE(d->is_active());
  EXPECT_EQ(record().lane_index, 2);
  ai->brain->update();
  EXPECT_EQ(ai->top_state()->get_kind(), ai_vehicle_state_kind_follow_lane) << "lane following carries on";
}

TEST_F(Dodging, AlongTheOffsetLineWithNoFreeNeighbour) {
  world->box(vector3d(20, 0.5f, 15));
  drive(3, vector3d(20, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  d->frame_advance(0.1f);
  EXPECT_TRUE(d->is_active());
  EXPECT_LT(d->controls.steering, 0.0f) << "toward the offset line at x = 17";
}

// Free ahead: back onto the lane, ending once within 0.1 m of it.
TEST_F(Dodging, BackOnTheLaneWhenTheWayIsFree) {
  drive(0, vector3d(0.5f, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  d->frame_advance(0.1f);
  EXPECT_TRUE(d->is_active());
  EXPECT_LT(d->controls.steering, 0.0f) << "toward x = 0";
  place(vector3d(0.05f, 0, 10), vector3d(0, 0, 1));
  d->frame_advance(0.1f);
  EXPECT_FALSE(d->is_active());
}

TEST_F(Dodging, HandsOverWhenStuckOrArrived) {
  world->box(vector3d(0, 0.5f, 15));
  struct row {
    const char* what;
    float stuck, age;
    bool done;
    uint32_t kind;
  } rows[] = {
      {"stuck 2 s", 2.0f, 0.0f, false, ai_vehicle_state_kind_backup},
      {"stuck 1 s after 1 s", 1.0f, 1.0f, false, ai_vehicle_state_kind_backup},
      {"arrived", 0.0f, 0.0f, true, ai_vehicle_state_kind_stop},
  };
  for (const row& r : rows) {
    drive(0, vector3d(0, 0, 10));
    ai_vehicle_state_dodge* d = push_dodge();
    d->age = r.age;
    record().stuck_time = r.stuck;
    record().purpose_done = r.done ? 1 : 0;
    ai->brain->pending.clear();
    d->frame_advance(0.1f);
    EXPECT_FALSE(d->is_active()) << r.what;
    EXPECT_TRUE(requested(r.kind)) << r.what;
    record().stuck_time = 0.0f;
    record().purpose_done = 0;
  }
  // Stuck for 1 s in a dodge younger than 1 s carries on.
  drive(0, vector3d(0, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  record().stuck_time = 1.0f;
  d->frame_advance(0.1f);
  EXPECT_TRUE(d->is_active());
  record().stuck_time = 0.0f;
}

TEST_F(Dodging, EndsWithoutALaneOrAFittingPurpose) {
  drive(0, vector3d(0, 0, 10));
  ai_vehicle_state_dodge* d = push_dodge();
  record().set_lane(-1);
  d->frame_advance(0.1f);
  EXPECT_FALSE(d->is_active());

  struct row {
    uint32_t purpose;
    uint8_t held;
    bool stays;
  } rows[] = {{vehicle_purpose_wander, 0, true},
              {vehicle_purpose_go_to, 0, true},
              {vehicle_purpose_chase, 0, true},
              {vehicle_purpose_go_to, 1, false},
              {vehicle_purpose_idle, 0, false}};
  for (const row& r : rows) {
    ai_vehicle_state_dodge s(&record());
    record().purpose = r.purpose;
    record().held = r.held;
    s.on_purpose_changed();
    EXPECT_EQ(s.is_active(), r.stays) << r.purpose << " " << int(r.held);
  }
  record().held = 0;
}

// An aggressive driver whose near guard is blocked hands over to a dodge;
// the dodge's guards join the record's and leave with it.
TEST_F(Dodging, LaneFollowingHandsOverToADodge) {
  world->box(vector3d(0, 0.5f, 13));
  drive(0, vector3d(0, 0, 10), vehicle_flag_aggressive);
  EXPECT_EQ(record().guards.size(), 2u);
  live_vehicle_list_add(car->handle);
  g_live_vehicle_list.back().turn = 1;
  ai->frame_advance(0.1f);
  ASSERT_EQ(ai->top_state()->get_kind(), ai_vehicle_state_kind_dodge);
  EXPECT_EQ(record().guards.size(), 4u);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_idle);
  EXPECT_TRUE(record().guards.empty());
}

}  // namespace
