#include "ai/traffic/brain/vehicle_chase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include <set>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/chase_test_support.h"
#include "ai/traffic/brain/guard_test_support.h"
#include "core/strings/string_hash.h"

namespace {

using chase_test::pursuit_road;

class Chase : public pursuit_road {
 protected:
  ai_vehicle_state_chase* chase_of(vehicle* v) {
    ai_vehicle_state* s = brain(v)->top_state();
    EXPECT_TRUE(s != nullptr && s->get_kind() == ai_vehicle_state_kind_chase);
    return static_cast<ai_vehicle_state_chase*>(s);
  }
  void set_aggression(vehicle* v, float a) { record(v).params.set_float(compute_string_hash("aggression"), a); }
};

// The first chaser follows (no followers yet to outnumber a side); later
// ones take a side while the followers outnumber it, and the lane of their
// role.
TEST_F(Chase, RolesOfThreeChasersOnThreeLanes) {
  struct row {
    const char* what;
    int32_t target_lane;
    std::multiset<uint32_t> roles;
  } rows[] = {
      {"middle lane: both sides", 1, {1, 2, 3}},
      {"lane 0: no inner lane", 0, {1, 1, 3}},
      {"lane 2: no outer lane", 2, {1, 1, 2}},
  };
  for (const row& r : rows) {
    vehicle* target = make_target(r.target_lane, 60.0f);
    vehicle* chasers[3];
    for (int i = 0; i < 3; ++i) chasers[i] = make_chaser(target, r.target_lane, 40.0f - 8.0f * i);
    for (vehicle* c : chasers) brain(c)->frame_advance(0.1f);
    ASSERT_EQ(record(chasers[0]).pursuit->role, pursuit_role_behind) << r.what;
    std::multiset<uint32_t> roles;
    for (vehicle* c : chasers) {
      const pursuit_member& m = *record(c).pursuit;
      roles.insert(m.role);
      const int32_t offset = m.role == pursuit_role_inner ? -1 : (m.role == pursuit_role_outer ? 1 : 0);
      EXPECT_EQ(record(c).lane_index, r.target_lane + offset) << r.what << " role " << m.role;
    }
    EXPECT_EQ(roles, r.roles) << r.what;
    // Settled: further frames keep the roles.
    for (vehicle* c : chasers) brain(c)->frame_advance(0.1f);
    std::multiset<uint32_t> again;
    for (vehicle* c : chasers) again.insert(record(c).pursuit->role);
    EXPECT_EQ(again, r.roles) << r.what;
    for (vehicle* c : chasers) traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  }
}

// The member nearest to the target leads its role.
TEST_F(Chase, TheNearestFollowerLeads) {
  set_lanes_per_direction(1, false);
  vehicle* target = make_target(0, 60.0f);
  vehicle* far = make_chaser(target, 0, 20.0f);
  vehicle* near = make_chaser(target, 0, 40.0f);
  brain(far)->frame_advance(0.1f);
  brain(near)->frame_advance(0.1f);
  EXPECT_EQ(record(far).pursuit->index, 0) << "the first joiner led";
  brain(far)->frame_advance(0.1f);
  EXPECT_EQ(record(near).pursuit->index, 0);
  EXPECT_EQ(record(far).pursuit->index, 1);
}

// Desired speed = the target's speed + (gap - follow), follow growing 12 m a
// place behind the lead: 1 m short of it drives on, 1 m inside it brakes.
TEST_F(Chase, FollowDistanceGrowsTwelveAPlace) {
  set_lanes_per_direction(1, false);
  vehicle* target = make_target(0, 90.0f);
  vehicle* chasers[3];
  for (int i = 0; i < 3; ++i) chasers[i] = make_chaser(target, 0, 60.0f - 15.0f * i);
  for (vehicle* c : chasers) brain(c)->frame_advance(0.1f);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(record(chasers[i]).pursuit->index, i);
  for (int i = 0; i < 3; ++i) {
    const float follow = 10.0f + 12.0f * i;
    for (float slack : {1.0f, -1.0f}) {
      // The gap is bumper to bumper: 4 m of car between the positions.
      const float z = 90.0f - 4.0f - follow - slack;
      vehicle_ai_test::place_vehicle(chasers[i], vector3d(lanes[0].start.x, 0, z), {0, 0, 1});
      brain(chasers[i])->frame_advance(0.1f);
      EXPECT_NEAR(chase_of(chasers[i])->gap, follow + slack, 1e-4f) << i;
      EXPECT_EQ(brain(chasers[i])->get_drive_mode(), slack > 0 ? vehicle_drive_forward : vehicle_drive_brake)
          << "index " << i << " slack " << slack;
    }
  }
}

// The lead checks for a slam once it has spent (1 - a) x 12 s at 2 m/s or
// more; the check restarts the clock. Out of range for a slam, it keeps
// chasing.
TEST_F(Chase, AggressionSetsHowOftenTheLeadChecks) {
  struct row {
    float aggression;
    int frames;
    float clock;
  } rows[] = {
      {0.0f, 30, 15.0f}, {1.0f, 1, 0.0f}, {1.0f, 7, 0.0f}, {0.5f, 11, 5.5f}, {0.5f, 12, 0.0f}, {0.5f, 13, 0.5f},
      {2.0f, 3, 0.0f},  // stored back as 1
  };
  for (const row& r : rows) {
    vehicle* target = make_target(1, 90.0f);
    vehicle* c = make_chaser(target, 1, 20.0f);
    set_aggression(c, r.aggression);
    set_speed(c, 5.0f);
    for (int i = 0; i < r.frames; ++i) brain(c)->frame_advance(0.5f);
    ASSERT_EQ(top_kind(c), ai_vehicle_state_kind_chase) << r.aggression;
    EXPECT_FLOAT_EQ(chase_of(c)->aggression_time, r.clock) << r.aggression << " after " << r.frames;
    EXPECT_LE(record(c).aggression(), 1.0f);
    traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  }
}

// Within reach a check starts a chase slam two times in three.
TEST_F(Chase, AnAggressiveLeadInReachSlams) {
  vehicle* target = make_target(1, 40.0f);
  vehicle* c = make_chaser(target, 1, 28.0f);  // gap 8 <= 10 + 4
  set_aggression(c, 1.0f);
  set_speed(c, 5.0f);
  int frames = 0;
  while (top_kind(c) == ai_vehicle_state_kind_chase && frames < 20) {
    brain(c)->frame_advance(0.1f);
    ++frames;
  }
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_chase_slam) << frames;
  EXPECT_EQ(brain(c)->brain->stack.size(), 2u) << "the chase waits below";
}

TEST_F(Chase, InFrontOfTheTargetItBrakesToLetItPass) {
  vehicle* target = make_target(1, 40.0f);
  vehicle* c = make_chaser(target, 1, 60.0f);
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(brain(c)->get_drive_mode(), vehicle_drive_brake);
  EXPECT_EQ(brain(c)->get_brake_pedal(), 1.0f);
  EXPECT_TRUE(record(c).ahead_of_target());
  EXPECT_FALSE(record(target).ahead_of_target()) << "not chasing";
}

// The far and flank guards watch only for aggressive chasers; flank guard 1
// runs along the -x side, one unit up, over the car's length.
TEST_F(Chase, GuardsOfAnAggressiveChaser) {
  vehicle* target = make_target(1, 90.0f);
  vehicle* c = make_chaser(target, 1, 20.0f);
  brain(c)->frame_advance(0.1f);
  ai_vehicle_state_chase* s = chase_of(c);
  EXPECT_TRUE(s->near_guard.is_active());
  for (const ai_vehicle_guard* g : std::initializer_list<const ai_vehicle_guard*>{&s->far_guard, &s->side_guard_1, &s->side_guard_0}) EXPECT_FALSE(g->is_active());
  EXPECT_EQ(record(c).guards.size(), 4u) << "all four registered";
  brain(c)->set_vehicle_flags(vehicle_flag_aggressive);
  brain(c)->frame_advance(0.1f);
  for (const ai_vehicle_guard* g : std::initializer_list<const ai_vehicle_guard*>{&s->far_guard, &s->side_guard_1, &s->side_guard_0}) EXPECT_TRUE(g->is_active());
  struct row {
    const ai_vehicle_guard_capsule* guard;
    float x;
  } rows[] = {{&s->side_guard_1, -1.0f}, {&s->side_guard_0, 1.0f}};
  for (const row& r : rows) {
    EXPECT_EQ(r.guard->a.x, r.x);
    EXPECT_EQ(r.guard->b.x, r.x);
    EXPECT_EQ(r.guard->a.y, 1.0f);
    EXPECT_EQ(r.guard->a.z, 18.0f);
    EXPECT_EQ(r.guard->b.z, 22.0f);
    EXPECT_EQ(r.guard->radius, 0.2f);
  }
  traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  EXPECT_TRUE(record(c).guards.empty()) << "unregistered with the state";
}

// Something along one flank of an aggressive chaser (and nothing ahead)
// steers it away at 0.2; along both flanks, or neither, the lane's steering
// stands. A flank guard takes every character its broad gather reaches, with
// no finer test, so the pedestrians stand 3 m out to meet only their own
// side's.
TEST_F(Chase, AnAggressiveChaserSteersAwayFromABlockedFlank) {
  struct row {
    const char* what;
    std::vector<float> peds_x;  // pedestrians beside the chaser's middle
    float steering;             // NaN: the lane's own
  } rows[] = {
      {"the -x flank", {-3.0f}, 0.2f},
      {"the +x flank", {3.0f}, -0.2f},
      {"both flanks", {-3.0f, 3.0f}, std::nanf("")},
      {"neither", {}, std::nanf("")},
  };
  vehicle* target = make_target(1, 90.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    guard_test::obstacles world;
    for (float x : r.peds_x) world.pedestrian(vector3d(x, 0.0f, 19.0f));
    vehicle* c = make_chaser(target, 1, 20.0f, vehicle_flag_aggressive);
    brain(c)->frame_advance(0.1f);
    ASSERT_EQ(top_kind(c), ai_vehicle_state_kind_chase) << "nothing ahead: no dodge";
    const ai_vehicle_state_chase* s = chase_of(c);
    EXPECT_EQ(record(c).guard_blocked(&s->side_guard_1, 0, 0), r.peds_x.size() == 2 || r.peds_x == std::vector<float>{-3.0f});
    if (std::isnan(r.steering))
      EXPECT_LT(std::fabs(brain(c)->get_steering()), 0.01f) << "on its lane's line";
    else
      EXPECT_EQ(brain(c)->get_steering(), r.steering);
    traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  }
}

// An aggressive chaser that cannot move backs up after a second and leaves
// its lane.
TEST_F(Chase, AStuckChaserBacksUp) {
  vehicle* target = make_target(1, 90.0f);
  vehicle* c = make_chaser(target, 1, 20.0f, vehicle_flag_aggressive);
  for (int i = 0; i < 9; ++i) brain(c)->frame_advance(0.1f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_chase);
  for (int i = 0; i < 3; ++i) brain(c)->frame_advance(0.1f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_backup);
  EXPECT_EQ(record(c).lane_index, -1);
}

// Without a target the chase ends each frame (a new one is pushed); a target
// without a lane leaves the controls as they were.
TEST_F(Chase, TargetsThatCannotBeChased) {
  vehicle* c = make_car(vector3d(0, 0, 10));
  brain(c)->set_purpose_with_argument(vehicle_purpose_chase, 0);
  ASSERT_EQ(top_kind(c), ai_vehicle_state_kind_chase);
  brain(c)->top_state()->controls.drive_mode = vehicle_drive_reverse;
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_chase);
  EXPECT_EQ(brain(c)->brain->stack.size(), 1u);
  EXPECT_EQ(brain(c)->get_drive_mode(), vehicle_drive_coast) << "ended and pushed anew";

  vehicle* laneless = make_car(vector3d(0, 0, 40));
  brain(c)->set_purpose_with_argument(vehicle_purpose_chase, laneless->handle);
  ai_vehicle_state_chase* s = chase_of(c);
  s->controls.set(vehicle_drive_reverse, 0.3f, 0.5f, 0.0f);
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(brain(c)->top_state(), s);
  EXPECT_EQ(brain(c)->get_drive_mode(), vehicle_drive_reverse);
  EXPECT_EQ(brain(c)->get_steering(), 0.3f);
}

// Off the target's road: a lane that ends where the target's lane starts
// leads onto the lane of the role; otherwise the route's next lane is taken
// while the route is fresh, and a new route is planned when there is none
// (a failed search leaves no lane).
TEST_F(Chase, ReplanningTowardTheTarget) {
  struct row {
    const char* what;
    uint16_t side_road_ends_at;
    std::vector<uint32_t> route;
    int32_t lane;
  } rows[] = {
      {"ends where the target's lane starts", 0, {0}, 1},
      {"ends where the target's lane ends", 1, {0}, 1},
      {"elsewhere, with a route", 2, {0}, 0},
      {"elsewhere, no route found", 2, {}, -1},
  };
  vehicle* target = make_target(1, 50.0f);
  for (const row& r : rows) {
    side_road.intersection[1] = r.side_road_ends_at;
    vehicle* c = make_chaser(target, 3, -10.0f);  // past the side lane's end
    brain(c)->frame_advance(0.1f);                 // takes a role, which re-plans
    ASSERT_EQ(record(c).pursuit->role, pursuit_role_behind);
    record(c).set_lane(3);
    record(c).route = r.route;
    brain(c)->frame_advance(0.1f);
    EXPECT_EQ(record(c).lane_index, r.lane) << r.what;
    EXPECT_TRUE(record(c).route.empty()) << r.what;
    traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  }
}

// Membership lasts while the purpose is chase: a new purpose leaves the
// group, and the last member's leaving removes it.
TEST_F(Chase, MembershipFollowsThePurpose) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* a = make_chaser(target, 1, 40.0f);
  vehicle* b = make_chaser(target, 1, 30.0f);
  ASSERT_EQ(pursuit_groups().size(), 1u);
  EXPECT_EQ(record(a).pursuit_group_of(), record(b).pursuit_group_of());
  EXPECT_EQ(record(a).pursuit_group_of()->target, target->handle);
  traffic_vehicle_set_purpose(brain(a), vehicle_purpose_wander);
  EXPECT_EQ(record(a).pursuit, nullptr);
  EXPECT_EQ(pursuit_groups()[0]->members.size(), 1u);
  EXPECT_EQ(record(b).pursuit->index, 0);
  vehicle_ai_detach(b);
  EXPECT_TRUE(pursuit_groups().empty());
}

}  // namespace
