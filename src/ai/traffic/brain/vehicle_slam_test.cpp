#include "ai/traffic/brain/vehicle_slam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/chase_test_support.h"
#include "ai/traffic/brain/follow_lane.h"
#include "core/strings/string_hash.h"

namespace {

using chase_test::pursuit_road;

class Slam : public pursuit_road {
 protected:
  template <class S>
  S* push(vehicle* v, uint32_t kind) {
    ai_vehicle_state* s = brain(v)->brain->push_state(kind);
    EXPECT_NE(s, nullptr);
    return static_cast<S*>(s);
  }
  static void expect_near(const vector3d& a, const vector3d& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
  }
};

// The nearest full vehicle in front within 20 m (squared distance below
// 400); the vehicle itself and handles that no longer resolve are skipped.
TEST_F(Slam, FindSlamTargetLooksAheadWithinTwentyMetres) {
  vehicle* self = make_car(vector3d(0, 0, 50));
  struct row {
    const char* what;
    float z;
    bool taken;
  } rows[] = {{"19 m behind", 31.0f, false}, {"19 m ahead", 69.0f, true}, {"20 m ahead", 70.0f, false}};
  for (const row& r : rows) {
    vehicle* other = make_car(vector3d(0, 0, r.z));
    g_live_vehicle_list.clear();
    live_vehicle_list_add(0x7fff1234);  // resolves to nothing
    live_vehicle_list_add(self->handle);
    live_vehicle_list_add(other->handle);
    EXPECT_EQ(find_slam_target(record(self)), r.taken ? other->handle : 0u) << r.what;
    EXPECT_EQ(g_live_vehicle_list[1].entity, self) << "entries keep the resolved entity";
    vehicle_ai_test::place_vehicle(other, vector3d(0, 0, 200), {0, 0, 1});
  }
  vehicle* far = make_car(vector3d(0, 0, 60));
  vehicle* near = make_car(vector3d(1, 0, 55));
  g_live_vehicle_list.clear();
  live_vehicle_list_add(far->handle);
  live_vehicle_list_add(near->handle);
  EXPECT_EQ(find_slam_target(record(self)), near->handle) << "the nearest";
}

// The lead of a role may slam from the sides its role and the group leave
// free; the road's edges close a side (lane 0 only on a one-way road).
TEST_F(Slam, SidesASlamMayComeFrom) {
  struct row {
    const char* what;
    int32_t target_lane;
    bool one_way;
    uint32_t role;
    int32_t index;
    uint32_t other_role;  // of a second member; 0 none
    bool side1, side0;
  } rows[] = {
      {"lead follower alone", 1, false, 1, 0, 0, true, true},
      {"not the lead", 1, false, 1, 1, 0, false, false},
      {"follower with an inner member", 1, false, 1, 0, 2, false, true},
      {"follower with an outer member", 1, false, 1, 0, 3, true, false},
      {"inner member", 1, false, 2, 0, 0, true, false},
      {"outer member", 1, false, 3, 0, 0, false, true},
      {"lane 0 two-way: across the centre", 0, false, 1, 0, 0, true, true},
      {"lane 0 one-way", 0, true, 1, 0, 0, false, true},
      {"last lane", 2, false, 1, 0, 0, true, false},
  };
  for (const row& r : rows) {
    set_lanes_per_direction(r.one_way ? 4 : 3, r.one_way);
    vehicle* target = make_target(r.target_lane, 60.0f);
    vehicle* c = make_chaser(target, r.target_lane, 40.0f);
    vehicle* second = make_chaser(target, r.target_lane, 30.0f);
    pursuit_member& m = *record(c).pursuit;
    record(second).pursuit->role = r.other_role;
    m.role = r.role;
    m.group->renumber();
    m.index = r.index;
    EXPECT_EQ(record(c).can_slam_side(1), r.side1) << r.what;
    EXPECT_EQ(record(c).can_slam_side(0), r.side0) << r.what;
    brain(c)->set_hold(true);
    EXPECT_FALSE(record(c).can_slam_side(1) || record(c).can_slam_side(0)) << r.what << ": held";
    for (vehicle* v : {c, second}) traffic_vehicle_set_purpose(brain(v), vehicle_purpose_stop);
  }
}

// A side refused takes the other; refused on both it takes -1; free on both
// a coin flip decides.
TEST_F(Slam, AChaseSlamPicksItsSide) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* c = make_chaser(target, 1, 40.0f);
  pursuit_member& m = *record(c).pursuit;
  struct row {
    const char* what;
    uint32_t role;
    int32_t index;
    float side;
  } rows[] = {
      {"inner member: side 0 refused", pursuit_role_inner, 0, -1.0f},
      {"outer member: side 1 refused", pursuit_role_outer, 0, 1.0f},
      {"not the lead: both refused", pursuit_role_behind, 1, -1.0f},
  };
  for (const row& r : rows) {
    m.role = r.role;
    m.index = r.index;
    auto* s = push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
    EXPECT_EQ(s->side, r.side) << r.what;
    EXPECT_EQ(s->target, target) << r.what;
    s->end();
    brain(c)->brain->update();
  }
  m.role = pursuit_role_behind;
  m.index = 0;
  bool seen[2] = {false, false};
  for (int i = 0; i < 16; ++i) {
    auto* s = push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
    ASSERT_TRUE(s->side == 1.0f || s->side == -1.0f);
    seen[s->side > 0 ? 1 : 0] = true;
    s->end();
    brain(c)->brain->update();
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "a free lead takes either side";
}

// At 20 m/s the slam's approach starts 8 m behind the target (20 / 5 + 4),
// the chase slam's 4.5 m (20 / 10 + 2.5); both end 1 m ahead, 3.5 m aside.
TEST_F(Slam, ApproachLinesAtTwentyMetresASecond) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* c = make_chaser(target, 1, 40.0f);
  record(c).pursuit->role = pursuit_role_inner;  // side -1
  record(c).pursuit->index = 0;
  auto* chase_slam = push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
  record(c).speed = 20.0f;
  chase_slam->place_approach_line();
  expect_near(chase_slam->approach_start, vector3d(-3.5f, 0, 55.5f), "chase slam A");
  expect_near(chase_slam->approach_end, vector3d(-3.5f, 0, 61.0f), "chase slam B");
  chase_slam->place_slam_line();
  expect_near(chase_slam->slam_start, vector3d(-2.0f, 0, 60.0f), "chase slam C");
  expect_near(chase_slam->slam_end, vector3d(-2.0f, 0, 61.0f), "chase slam D");

  record(c).slam_target = target->handle;
  auto* slam = push<ai_vehicle_state_slam>(c, ai_vehicle_state_kind_slam);
  slam->target = target;
  vehicle_ai_test::place_vehicle(c, vector3d(3, 0, 50), {0, 0, 1});  // behind, on the +x side
  slam->place_lines();
  EXPECT_EQ(slam->side, 1.0f);
  EXPECT_EQ(slam->direction, 1.0f);
  expect_near(slam->approach_start, vector3d(3.5f, 0, 52.0f), "slam A");
  expect_near(slam->approach_end, vector3d(3.5f, 0, 61.0f), "slam B");
  expect_near(slam->slam_start, vector3d(0, 0, 52.0f), "slam C");
  expect_near(slam->slam_end, vector3d(0, 0, 61.0f), "slam D");

  // In front of the target the lines run backward along it.
  vehicle_ai_test::place_vehicle(c, vector3d(-3, 0, 70), {0, 0, -1});
  slam->place_lines();
  EXPECT_EQ(slam->side, -1.0f);
  EXPECT_EQ(slam->direction, -1.0f);
  expect_near(slam->approach_start, vector3d(-3.5f, 0, 68.0f), "slam A ahead");
  expect_near(slam->approach_end, vector3d(-3.5f, 0, 59.0f), "slam B ahead");
  EXPECT_FALSE(slam->slam_line_crossed()) << "still outside the target's axis";
  vehicle_ai_test::place_vehicle(c, vector3d(0.5f, 0, 62), {0, 0, -1});
  EXPECT_TRUE(slam->slam_line_crossed());
}

// Alongside the target the chase slam turns in at once, and is done when it
// crosses the slam line; the chase below then resumes.
TEST_F(Slam, AChaseSlamComesAlongsideThenTurnsIn) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* c = make_chaser(target, 1, 40.0f);
  record(c).pursuit->role = pursuit_role_outer;  // side +1
  record(c).pursuit->index = 0;
  auto* s = push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
  ASSERT_EQ(s->side, 1.0f);
  vehicle_ai_test::place_vehicle(c, vector3d(3.5f, 0, 50), {0, 0, 1});  // behind A
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(s->phase, slam_phase_approach);
  EXPECT_EQ(brain(c)->get_drive_mode(), vehicle_drive_forward);
  EXPECT_EQ(brain(c)->get_gas_pedal(), 1.0f);
  vehicle_ai_test::place_vehicle(c, vector3d(3.5f, 0, 59), {0, 0, 1});  // within A-B
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(s->phase, slam_phase_slam);
  EXPECT_EQ(brain(c)->get_drive_mode(), vehicle_drive_forward);
  EXPECT_LT(brain(c)->get_steering(), -0.5f) << "a sharp turn toward the line, on the vehicle's -x hand";
  vehicle_ai_test::place_vehicle(c, vector3d(1.9f, 0, 60), {0, 0, 1});
  brain(c)->frame_advance(0.1f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_chase) << "done";
}

// The phase timeouts: a chase slam approach of 2 s (braking once past B
// without the may-slam bit), a chase slam turn of 0.5 s; a slam 3 s in any
// phase. Frames of 0.25 s; a phase's first frame counts no time.
TEST_F(Slam, Timeouts) {
  vehicle* target = make_target(1, 60.0f);
  struct row {
    const char* what;
    uint32_t kind;
    vector3d at;
    uint32_t flags;
    int frames_alive;  // frames that end with the state still there
    uint32_t mode;
  } rows[] = {
      {"chase slam overshot", ai_vehicle_state_kind_chase_slam, {3.5f, 0, 80}, 0, 8, vehicle_drive_brake},
      {"chase slam overshot, may slam", ai_vehicle_state_kind_chase_slam, {3.5f, 0, 80}, vehicle_flag_may_slam, 8,
       vehicle_drive_forward},
      {"chase slam turning", ai_vehicle_state_kind_chase_slam, {3.5f, 0, 59}, 0, 2, vehicle_drive_forward},
      {"slam approaching", ai_vehicle_state_kind_slam, {3.5f, 0, 40}, 0, 12, vehicle_drive_forward},
      {"slam turning", ai_vehicle_state_kind_slam, {3.5f, 0, 59}, 0, 12, vehicle_drive_forward},
  };
  for (const row& r : rows) {
    vehicle* c = make_chaser(target, 1, 40.0f, r.flags);
    record(c).pursuit->role = pursuit_role_outer;
    record(c).pursuit->index = 0;
    record(c).slam_target = target->handle;
    vehicle_ai_test::place_vehicle(c, r.at, {0, 0, 1});
    push<ai_vehicle_state>(c, r.kind);
    for (int i = 0; i < r.frames_alive; ++i) {
      brain(c)->frame_advance(0.25f);
      ASSERT_EQ(top_kind(c), r.kind) << r.what << " frame " << i;
    }
    EXPECT_EQ(brain(c)->get_drive_mode(), r.mode) << r.what;
    brain(c)->frame_advance(0.25f);
    EXPECT_NE(top_kind(c), r.kind) << r.what;
    traffic_vehicle_set_purpose(brain(c), vehicle_purpose_stop);
  }
}

// A target that goes ends either slam at once; purpose changes end only the
// chase slam, and only when its target no longer resolves.
TEST_F(Slam, ALostTargetEndsTheSlam) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* c = make_chaser(target, 1, 40.0f);
  record(c).slam_target = target->handle;
  push<ai_vehicle_state_slam>(c, ai_vehicle_state_kind_slam);
  brain(c)->on_purpose_changed();
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_slam) << "a slam ignores purpose changes";
  push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
  brain(c)->on_purpose_changed();
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_chase_slam) << "the target still resolves";
  brain(c)->set_hold(true);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_slam) << "held: the chase slam has no target";
  EXPECT_EQ(brain(c)->brain->stack.size(), 1u) << "the chase ended too; the slam stays";
  record(c).slam_target = 0x7fff1234;
  brain(c)->set_hold(false);
  auto* lost = push<ai_vehicle_state_slam>(c, ai_vehicle_state_kind_slam);
  lost->frame_advance(0.1f);
  EXPECT_FALSE(lost->is_active());
}

// A target without a forward axis gives lines of no length: the crossing
// test takes the zero direction and counts as crossed, and no control
// becomes NaN.
TEST_F(Slam, LinesOfNoLengthCountAsCrossed) {
  vehicle* target = make_target(1, 60.0f);
  vehicle* c = make_chaser(target, 1, 40.0f);
  record(c).slam_target = target->handle;
  matrix4x4& m = *target->world_po;
  for (int i = 0; i < 3; ++i) m.m[2][i] = 0.0f;
  auto* s = push<ai_vehicle_state_chase_slam>(c, ai_vehicle_state_kind_chase_slam);
  vehicle_ai_test::place_vehicle(c, vector3d(3.5f, 0, 50), {0, 0, 1});
  s->place_slam_line();
  EXPECT_TRUE(s->slam_line_crossed());
  brain(c)->frame_advance(0.1f);
  EXPECT_FALSE(std::isnan(brain(c)->get_steering()));
  auto* slam = push<ai_vehicle_state_slam>(c, ai_vehicle_state_kind_slam);
  brain(c)->frame_advance(0.1f);
  EXPECT_FALSE(std::isnan(brain(c)->get_steering()));
  EXPECT_TRUE(slam->slam_line_crossed());
}

// Lane following hands over to a slam once a may-slam vehicle with
// aggression 1 has cruised for 2 s behind another car.
TEST_F(Slam, LaneFollowingStartsASlamAgainstTheCarAhead) {
  vehicle* ahead = make_target(1, 40.0f);
  vehicle* c = make_car(vector3d(0, 0, 30));
  traffic_vehicle_set_purpose(brain(c), vehicle_purpose_wander);
  brain(c)->set_vehicle_flags(vehicle_flag_may_slam);
  record(c).set_lane(1);
  record(c).params.set_float(compute_string_hash("aggression"), 1.0f);
  set_speed(c, 5.0f);
  live_vehicle_list_add(ahead->handle);
  live_vehicle_list_add(c->handle);
  for (int i = 0; i < 7; ++i) brain(c)->frame_advance(0.25f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_follow_lane) << "2 s of cruising first";
  brain(c)->frame_advance(0.25f);
  EXPECT_EQ(top_kind(c), ai_vehicle_state_kind_slam);
  EXPECT_EQ(record(c).slam_target, ahead->handle);
}

}  // namespace
