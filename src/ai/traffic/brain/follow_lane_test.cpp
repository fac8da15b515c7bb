#include "ai/traffic/brain/follow_lane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "physics/engine/phys_world.h"
#include "render/city/world_clock.h"
#include "render/world_data/city_data.h"

namespace {

int32_t g_signal = 0;
bool g_spectacle = false;

// A hand-made lane table: lane 0 runs north 50 m from the origin; lanes 1
// to 3 leave its end east (a right turn), north-east (45 degrees) and west;
// lanes 4 and 5 are lane 0's neighbours 0 and 2 on a three-lane road (lane 0
// being index 1 there).
class LaneDriving : public vehicle_ai_test::driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    saved_lanes = g_traffic_lanes;
    saved_count = g_traffic_lane_count;
    add_lane({0, 0, 0}, {0, 0, 50}, 1);
    add_lane({0, 0, 50}, {50, 0, 50}, 0);
    add_lane({0, 0, 50}, {35, 0, 85}, 0);
    add_lane({0, 0, 50}, {-50, 0, 50}, 0);
    add_lane({-4, 0, 0}, {-4, 0, 50}, 0);
    add_lane({4, 0, 0}, {4, 0, 50}, 2);
    g_traffic_lanes = lanes;
    g_traffic_lane_count = 6;
    ai_world_services s = ai_world();
    s.lane_signal_state = [](int32_t, bool) { return g_signal; };
    signals.emplace(ai_world, s);
    ai_world_services q = ai_world();
    q.spectacle_point_contains = [](const vector3d&, uint32_t) { return g_spectacle; };
    spectacles.emplace(ai_world, q);
    g_signal = 0;
    g_spectacle = false;
    ai->ref_set_xyz(nullptr, &body, nullptr);
    g_live_vehicle_list.clear();
  }
  void TearDown() override {
    g_live_vehicle_list.clear();
    spectacles.reset();
    signals.reset();
    g_traffic_lanes = saved_lanes;
    g_traffic_lane_count = saved_count;
    driven_car::TearDown();
  }
  void add_lane(const vector3d& a, const vector3d& b, uint8_t index) {
    traffic_lane& l = lanes[used];
    l.start = a;
    l.end = b;
    l.unit_direction = vector3d_unit(vector3d_sub(b, a));
    l.index = index;
    l.direction = 1;
    ++used;
  }
  // Lanes 4, 0 and 5 as one road's three lanes of direction 1.
  void make_three_lane_road() {
    for (uint16_t i : {4, 0, 5}) segment_lists[1].push_back(i);
    segment.lists = segment_lists;
    for (int i : {0, 4, 5}) lanes[i].segment = &segment;
  }
  // A go-to driver on lane 0 at z, facing north.
  ai_vehicle_state_follow_lane* drive_lane_0(float z, uint32_t flags = 0) {
    traffic_vehicle_set_purpose(ai, vehicle_purpose_go_to);
    ai->set_vehicle_flags(flags);
    record().set_lane(0);
    place(vector3d(0, 0, z), vector3d(0, 0, 1));
    return static_cast<ai_vehicle_state_follow_lane*>(ai->top_state());
  }
  void set_speed(float s) { body.velocity = vector4(0.0f, 0.0f, s, 0.0f); }
  uint32_t top_kind() const { return ai->top_state() != nullptr ? ai->top_state()->get_kind() : 99u; }

  traffic_lane lanes[6];
  uint32_t used = 0;
  road_segment segment{};
  mash_vector<uint16_t> segment_lists[2]{};
  traffic_lane* saved_lanes = nullptr;
  uint32_t saved_count = 0;
  std::optional<scoped_install<ai_world_services>> signals;
  std::optional<scoped_install<ai_world_services>> spectacles;
  rigid_body body{};
};

// The front (2 m ahead of the 4 m car's position) measured along the lane
// against the line at z = 50.
TEST_F(LaneDriving, SignalsStopOrLetThrough) {
  struct row {
    const char* what;
    int32_t signal;
    float front_to_line;
    uint32_t flags;
    bool stops;
    float brake;
  } rows[] = {
      {"red at 5 m", 2, 5.0f, 0, true, 0.1f},
      {"red within 1 m", 2, 0.5f, 0, true, 1.0f},
      {"red beyond 8 m", 2, 8.5f, 0, false, 0.0f},
      {"yellow at 5 m", 1, 5.0f, 0, true, 0.1f},
      {"yellow within 3 m drives on", 1, 2.5f, 0, false, 0.0f},
      {"green", 0, 5.0f, 0, false, 0.0f},
      {"aggressive runs the red", 2, 5.0f, vehicle_flag_aggressive, false, 0.0f},
      {"either-way runs the red", 2, 5.0f, vehicle_flag_either_way, false, 0.0f},
  };
  for (const row& r : rows) {
    g_signal = r.signal;
    drive_lane_0(50.0f - 2.0f - r.front_to_line, r.flags);
    float brake = -1.0f;
    EXPECT_EQ(record().must_stop_at_lane_end(&brake, false), r.stops) << r.what;
    if (r.stops) {
      EXPECT_FLOAT_EQ(brake, r.brake) << r.what;
    }
    ai->frame_advance(0.1f);
    if (r.stops) {
      EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_brake) << r.what;
      EXPECT_FLOAT_EQ(ai->get_brake_pedal(), r.brake) << r.what;
    } else {
      EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward) << r.what;
    }
  }
}

// The light the car reads is the signals' own cycle: lane 0 ends at the
// first approach of a two-way intersection, green from 5 to 17 s of its
// 21-second phase and red through the other approach's phase.
world_clock g_lane_clock;
float& g_clock = g_lane_clock.game_time;
TEST_F(LaneDriving, TheSignalCycleStopsTheCarOnRedAndLetsItGoOnGreen) {
  ai_world_services clock = ai_world();
  clock.world_ready = [] { return true; };
  clock.region_has_lights = [](uint32_t) { return false; };
  scoped_install<ai_world_services> world(ai_world, clock);
  scoped_game_state game({.clock = &g_lane_clock});
  ai_world_services lights = ai_world();
  lights.lane_signal_state = [](int32_t, bool turning) { return signal_state_for_vehicle(2, 0, turning); };
  scoped_install<ai_world_services> intersection(ai_world, lights);
  traffic_signals_reset();
  struct row {
    const char* what;
    float clock;
    bool stops;
  } rows[] = {
      {"green", 10.0f, false},
      {"yellow", 18.0f, true},
      {"red: the crossing approach's phase", 30.0f, true},
      {"green again next cycle", 52.0f, false},
  };
  for (const row& r : rows) {
    g_clock = r.clock;
    traffic_signals_update();
    drive_lane_0(50.0f - 2.0f - 5.0f);
    ai->frame_advance(0.1f);
    EXPECT_EQ(ai->get_drive_mode(), r.stops ? vehicle_drive_brake : vehicle_drive_forward) << r.what;
  }
  traffic_signals_reset();
}

// A next lane at 90 degrees within 20 m of the travel end is a turn (to the
// side it bends toward); one at 45 degrees is not.
TEST_F(LaneDriving, TurnsAheadAreWideAndNear) {
  struct row {
    const char* what;
    uint32_t next;
    float z;
    bool side0, side1;
  } rows[] = {
      {"east: side 0", 1, 40.0f, true, false}, {"west: side 1", 3, 40.0f, false, true},
      {"45 degrees", 2, 40.0f, false, false},  {"20 m away", 1, 30.0f, false, false},
      {"19.9 m away", 1, 30.1f, true, false},
  };
  for (const row& r : rows) {
    drive_lane_0(r.z);
    record().route = {r.next};
    EXPECT_EQ(record().turn_ahead(0), r.side0) << r.what;
    EXPECT_EQ(record().turn_ahead(1), r.side1) << r.what;
  }
  record().route.clear();
  EXPECT_FALSE(record().turn_ahead(0)) << "no route";
}

TEST_F(LaneDriving, TurnSpeedIsAShareOfTheMaximumUpToTen) {
  struct row {
    float max_speed;
    uint32_t flags;
    float turn;
  } rows[] = {{10.0f, 0, 4.0f}, {10.0f, vehicle_flag_aggressive, 6.0f}, {30.0f, 0, 10.0f}};
  for (const row& r : rows) {
    record().max_speed = r.max_speed;
    record().vehicle_flags = r.flags;
    EXPECT_FLOAT_EQ(record().turn_speed(), r.turn) << r.max_speed << " " << r.flags;
  }
}

// The aggressive bit ramps the pedals three times faster; a ramped pedal
// never drops below 0.1.
TEST_F(LaneDriving, PedalRamps) {
  struct row {
    uint32_t flags;
    float dt, value, out;
  } rows[] = {{0, 0.3f, 0.5f, 0.53f},
              {vehicle_flag_aggressive, 0.3f, 0.5f, 0.6f},
              {0, 0.1f, 0.0f, 0.1f},
              {0, 5.0f, 0.9f, 1.0f}};
  for (const row& r : rows) {
    record().vehicle_flags = r.flags;
    EXPECT_FLOAT_EQ(record().ramp_pedal(r.dt, r.value), r.out) << r.flags << " " << r.value;
  }
}

TEST_F(LaneDriving, EmergencyBrakingSoundsTheHornUnlessSilenced) {
  struct row {
    uint32_t flags;
    uint8_t horn;
  } rows[] = {{0, 1}, {vehicle_flag_aggressive, 0}, {vehicle_flag_warn_peds, 0}};
  for (const row& r : rows) {
    drive_lane_0(10.0f, r.flags);
    set_speed(12.0f);  // 2 over the target of 10
    ai->frame_advance(0.1f);
    EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_power_brake) << r.flags;
    EXPECT_EQ(ai->get_brake_pedal(), 1.0f) << r.flags;
    EXPECT_EQ(ai->get_horn(), r.horn) << r.flags;
  }
}

// The guards are queried on construction and then only on the vehicle's
// query turn; between turns a hit is kept.
TEST_F(LaneDriving, GuardsAreQueriedOnlyOnQueryTurns) {
  const uint64_t before = ai_vehicle_guard_query_count();
  ai_vehicle_state_follow_lane* s = drive_lane_0(10.0f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 1) << "the near guard at construction";
  vehicle* other = load_car();
  ASSERT_NE(other, nullptr);
  s->near_guard.add_solid_hit(other->handle);
  for (int i = 0; i < 3; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 1);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_power_brake) << "the kept hit blocks";
  live_vehicle_list_add(car->handle);
  g_live_vehicle_list.back().turn = 1;
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 2);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward) << "the new query found nothing";
  ai->set_vehicle_flags(vehicle_flag_aggressive);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 4) << "the far guard joins";
}

// The brain remembers where its vehicle sits in the live list; when the
// list changes under it, the turn it reads is still its own vehicle's.
TEST_F(LaneDriving, TheQueryTurnIsTheVehiclesOwnWhenTheLiveListChanges) {
  drive_lane_0(10.0f);
  vehicle* first = load_car();
  vehicle* newcomer = load_car();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(newcomer, nullptr);
  live_vehicle_list_add(first->handle);
  live_vehicle_list_add(car->handle);
  g_live_vehicle_list[1].turn = 1;
  const uint64_t before = ai_vehicle_guard_query_count();
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 1) << "its turn in the second slot";
  // The first vehicle leaves; a newcomer with a turn takes the second slot.
  g_live_vehicle_list.erase(g_live_vehicle_list.begin());
  g_live_vehicle_list[0].turn = 0;
  live_vehicle_list_add(newcomer->handle);
  g_live_vehicle_list[1].turn = 1;
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 1) << "the newcomer's turn is not its own";
  g_live_vehicle_list[0].turn = 1;
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai_vehicle_guard_query_count(), before + 2);
}

TEST_F(LaneDriving, ASpectacleStopsAllButScriptOwnedVehicles) {
  g_spectacle = true;
  drive_lane_0(10.0f);
  record().stuck_time = 0.5f;
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_power_brake);
  EXPECT_EQ(record().stuck_time, 0.0f);
  car->claim_count = 1;
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward);
  car->claim_count = 0;
}

// An aggressive vehicle that cannot move backs up after a second.
TEST_F(LaneDriving, AStuckVehicleBacksUp) {
  drive_lane_0(10.0f, vehicle_flag_aggressive);
  for (int i = 0; i < 9; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_follow_lane);
  for (int i = 0; i < 3; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_backup);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_reverse);
}

TEST_F(LaneDriving, ArrivalHandsOverToStop) {
  drive_lane_0(26.0f);
  record().purpose_position = vector3d(3, 0, 30);
  record().purpose_radius = 5.0f;
  ai->frame_advance(0.1f);
  EXPECT_TRUE(record().is_purpose_done());
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_stop);
  EXPECT_EQ(ai->brain->stack.size(), 2u) << "lane following waits below";
}

TEST_F(LaneDriving, PlainDriversSignalTheirTurns) {
  drive_lane_0(40.0f);
  record().route = {3};
  ai->frame_advance(0.1f);
  EXPECT_EQ(record().signal.on, 1);
  EXPECT_EQ(record().signal.side, 1);
  ai->set_vehicle_flags(vehicle_flag_single_lanes);
  ai->frame_advance(0.1f);
  EXPECT_EQ(record().signal.on, 0);
}

// Aggression outside [0, 1] is stored back clamped once the vehicle has
// cruised for 2 s.
TEST_F(LaneDriving, AggressionIsClampedWhenASlamIsConsidered) {
  const uint32_t name = compute_string_hash("aggression");
  struct row {
    float in, out;
  } rows[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}};
  for (const row& r : rows) {
    drive_lane_0(5.0f, vehicle_flag_may_slam);
    record().params.set_float(name, r.in);
    set_speed(5.0f);
    for (int i = 0; i < 25; ++i) ai->frame_advance(0.1f);
    EXPECT_EQ(record().params.get_float(name, 9.0f, nullptr), r.out) << r.in;
  }
}

// A change needs two lanes and the lane's end passed, and moves to a free
// neighbour emptying the route.
TEST_F(LaneDriving, LaneChangesNeedNeighboursAndTheLaneEnd) {
  ai_vehicle_state_follow_lane* s = drive_lane_0(60.0f);
  record().route = {1};
  s->try_lane_change();
  EXPECT_EQ(record().lane_index, 0) << "no road: one lane";
  make_three_lane_road();
  place(vector3d(0, 0, 40), vector3d(0, 0, 1));
  s->try_lane_change();
  EXPECT_EQ(record().lane_index, 0) << "before the lane's end";
  place(vector3d(0, 0, 60), vector3d(0, 0, 1));
  s->try_lane_change();
  EXPECT_TRUE(record().lane_index == 4 || record().lane_index == 5) << record().lane_index;
  EXPECT_TRUE(record().route.empty());
}

// Wandering picks one of the lane's successors ahead and drives onto it at
// the lane's end; setting wander again keeps that plan.
TEST_F(LaneDriving, WanderingPlansASuccessorAndTakesIt) {
  uint32_t successors[2] = {1, 3};
  uint32_t* saved = g_lane_successors;
  const uint32_t saved_count = g_lane_successor_count;
  g_lane_successors = successors;
  g_lane_successor_count = 2;
  lanes[0].first_successor = 0;
  lanes[0].successor_count = 2;
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  ASSERT_EQ(top_kind(), ai_vehicle_state_kind_follow_lane);
  record().set_lane(0);
  place(vector3d(0, 0, 10), vector3d(0, 0, 1));
  ai->frame_advance(0.1f);
  ASSERT_EQ(record().route.size(), 1u);
  const uint32_t next = record().route.back();
  EXPECT_TRUE(next == 1 || next == 3) << next;
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  EXPECT_EQ(record().route, std::vector<uint32_t>{next});
  EXPECT_EQ(record().lane_index, 0);
  place(vector3d(0, 0, 53.5f), vector3d(0, 0, 1));
  ai->frame_advance(0.1f);
  EXPECT_EQ(record().lane_index, static_cast<int32_t>(next));
  EXPECT_TRUE(record().route.empty()) << "the new lane has no successors";
  g_lane_successors = saved;
  g_lane_successor_count = saved_count;
}

TEST(SegmentSpan, WithinAndBeyond) {
  const vector3d a(0, 0, 0), b(0, 0, 10);
  struct row {
    vector3d p, a, b;
    bool within, beyond;
  } rows[] = {
      {{1, 0, 5}, a, b, true, false},    {{0, 0, -0.1f}, a, b, false, false},
      {{0, 0, 10.1f}, a, b, false, true}, {{0, 0, 10}, a, b, true, false},
      {{5, 0, 5}, a, a, false, true},  // no length: never within, always beyond
  };
  for (const row& r : rows) {
    EXPECT_EQ(point_within_segment_span(r.p, r.a, r.b), r.within) << r.p.x << " " << r.p.z;
    EXPECT_EQ(point_beyond_segment_end(r.p, r.a, r.b), r.beyond) << r.p.x << " " << r.p.z;
  }
}

}  // namespace
