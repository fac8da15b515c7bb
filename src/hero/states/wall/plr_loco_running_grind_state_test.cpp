/*
 * Drives the state through a small rig: a hero placed before a block, a standing state to enter
 * from, and a recorder for what is sent to the animation system. The tests enter through grind,
 * then either run whole frames and read the exit code or call a single method such as track_wall
 * or leave_wall_jump. Placing the hero anew after entry lets them try distances that the entry
 * probes would not reach.
 */
#include "hero/states/wall/plr_loco_running_grind_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/names/hero_names.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
namespace layout = hero_arena_layout;

constexpr float frame_time = 0.1f;

class RunningGrind : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
};

// The block's face toward the origin: z = 10, for x in [10, 40], 30 high.
constexpr float wall_z = 10.0f;

// The hero `distance` in front of the block's face, facing `degrees` off
// its normal (toward the wall).
void face_block(ground_rig& rig, float degrees, float distance = 1.0f) {
  // Positive degrees swing the facing toward +x: 30 gives (0.5, 0, 0.866). The distance is
  // measured along z, so at distance 1 the forward ray needs 1 / cos 30 = 1.155 units to meet the
  // face, still inside the entry reach of 1.25.
  const float a = degrees * 3.14159265f / 180.0f;
  rig.place(vector3d(25.0f, 1.0f, wall_z - distance), vector3d(std::sin(a), 0.0f, std::cos(a)));
}

vector3d facing(ground_rig& rig) { return hero_state::row(rig.hero->entity, 2); }
vector3d position(ground_rig& rig) { return hero_state::position(rig.hero->entity); }

plr_loco_running_grind_state* grind(ground_rig& rig) {
  return rig.enter<plr_loco_running_grind_state>("running_grind", "standing");
}

// At the origin the block is 10 units off, so the three entry probes miss and activate stops
// early. The state id is still set, because activate announces it before looking for the wall.
TEST_F(RunningGrind, NoWallWithinReachMakesNoRequestAndTheFirstFrameJumpsOff) {
  ground_rig rig({"running_grind", "standing", "jump_launch"});
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  const float drag = rig.hero->physical->drag_coefficient;
  // Turned on by hand, so that finding it on after entry shows activate did not touch it.
  rig.hero->physical->set_gravity_enabled(true);
  als_recorder rec(rig.hero->als);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->no_wall, 1);
  EXPECT_TRUE(rec.requests_of("RUN_GRIND").empty());
  EXPECT_TRUE(rec.calls_of(als_recorded_call::forced_update).empty());
  EXPECT_NE(rig.hero->physical->flags & physical_interface::flag_gravity, 0u) << "no physics change";
  EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, drag);
  EXPECT_EQ(rig.hero->player->state_id, hero_state_running_grind);
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP);
}

// The side follows the sign of wall_angle, which is opposite to the degrees given here: facing 20
// toward +x gives -20 and side 2. The 19 and 20 rows stand on either side of the strict comparison
// with 20.
TEST_F(RunningGrind, NineteenDegreesIsHeadOnTwentyOblique) {
  struct row {
    float degrees;
    int32_t side;
  };
  const row rows[] = {{0.0f, 1}, {19.0f, 1}, {-19.0f, 1}, {20.0f, 2}, {-20.0f, 3}, {30.0f, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.degrees);
    ground_rig rig({"running_grind", "standing"});
    ASSERT_TRUE(rig.ok());
    face_block(rig, r.degrees);
    als_recorder rec(rig.hero->als);
    plr_loco_running_grind_state* s = grind(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->no_wall, 0);
    EXPECT_EQ(s->approach_side, r.side);
    EXPECT_NEAR(s->wall_angle, -r.degrees, 0.05f);
    float to_wall = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &to_wall));
    EXPECT_NEAR(to_wall, -r.degrees, 0.05f);
    ASSERT_EQ(rec.requests_of("RUN_GRIND").size(), 1u);
    ASSERT_FALSE(rec.calls_of(als_recorded_call::forced_update).empty());
    EXPECT_FLOAT_EQ(rec.calls_of(als_recorded_call::forced_update).front().value, 0.0001f);
    EXPECT_NEAR(s->rotate_span, 0.4f, 1e-3f) << "ROTATE_END 0.6 less ROTATE_BEGIN 0.2";
    EXPECT_NEAR(rig.hero->player->get_line_record()->hit_position.z, wall_z, 1e-4f) << "the wall is the surface";
    EXPECT_EQ(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
    EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, 0.0f);
    EXPECT_EQ(rig.hero->standing->flags & standing_interface::flag_allow_manage, 0u);
  }
}

TEST_F(RunningGrind, TheBodyTurnsBetweenTheMarkers) {
  ground_rig rig({"running_grind", "standing"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  // Made after entry, so the vectors read back come from the frames alone.
  als_recorder rec(rig.hero->als);
  vector3d up;
  // 0.1 s in: before ROTATE_BEGIN (0.2), the entry pose.
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
  EXPECT_NEAR(up.y, 1.0f, 1e-4f);
  EXPECT_NEAR(up.z, 0.0f, 1e-4f);
  // 0.4 s in: half way between the markers.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  // With 0.2 s left to ROTATE_END over a span of 0.4 the weight is 0.5. The blend is not
  // normalised, hence 0.5 and -0.5 rather than 0.707.
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
  EXPECT_NEAR(up.y, 0.5f, 2e-3f);
  EXPECT_NEAR(up.z, -0.5f, 2e-3f);
  // 0.7 s in: past ROTATE_END, the wall pose (up away from the wall, forward
  // up the wall).
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
  EXPECT_NEAR(up.y, 0.0f, 1e-4f);
  EXPECT_NEAR(up.z, -1.0f, 1e-4f);
  vector3d forward;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &forward));
  EXPECT_NEAR(forward.y, 1.0f, 1e-4f);
  vector3d destination;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_DESTINATION, &destination));
  EXPECT_NEAR(destination.y, position(rig).y, 1e-4f);
  // Seven frames of 0.1 s at 5 units a second add 3.5 to the starting height of 1.
  EXPECT_NEAR(position(rig).y, 1.0f + 7 * 5.0f * frame_time, 1e-3f) << "rising 5 a second";
}

TEST_F(RunningGrind, RotateWeightAndAZeroSpan) {
  struct row {
    float begin_left, end_left, span, weight;
  };
  // The times left fall row by row as the clip plays; in the third, 1 - 0.3 / 0.4 is 0.25.
  const row rows[] = {
      {0.1f, 0.5f, 0.4f, 0.0f}, {0.0f, 0.4f, 0.4f, 0.0f}, {-0.1f, 0.3f, 0.4f, 0.25f}, {-0.2f, 0.2f, 0.4f, 0.5f},
      {-0.4f, 0.0f, 0.4f, 1.0f}, {-0.5f, -0.1f, 0.4f, 1.0f},
      // Markers on one time: the wall pose, not a division by 0.
      {-0.1f, 0.2f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.begin_left << " " << r.end_left << " " << r.span);
    const float w = plr_loco_running_grind_state::rotate_weight(r.begin_left, r.end_left, r.span);
    EXPECT_TRUE(std::isfinite(w));
    EXPECT_FLOAT_EQ(w, r.weight);
  }
}

TEST_F(RunningGrind, TheHeroIsHeldHalfToOneUnitOffTheWall) {
  struct row {
    float distance;
    float held;
  };
  const row rows[] = {{0.3f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.75f}, {1.0f, 1.0f}, {1.4f, 1.0f}};
  const vector3d hit(1.0f, 2.0f, 3.0f), n(0.0f, 0.0f, -1.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    const vector3d q = plr_loco_running_grind_state::wall_hold_position(hit, n, r.distance);
    EXPECT_FLOAT_EQ(q.x, 1.0f);
    EXPECT_FLOAT_EQ(q.z, 3.0f - r.held);
    ground_rig rig({"running_grind", "standing"});
    ASSERT_TRUE(rig.ok());
    // Entry happens at 1 unit because 1.4 lies past the entry probes' 1.25; the row's own distance
    // is set afterwards.
    face_block(rig, 0.0f, 1.0f);
    plr_loco_running_grind_state* s = grind(rig);
    ASSERT_NE(s, nullptr);
    face_block(rig, 0.0f, r.distance);
    // A time step of 0 takes the climb out, so just the distance to the wall can change.
    ASSERT_TRUE(s->track_wall(0.0f));
    EXPECT_NEAR(position(rig).z, wall_z - r.held, 1e-4f);
  }
}

TEST_F(RunningGrind, AtNoTimeTheProbeReachesOneAndThreeQuartersPastTheHero) {
  // The ray starts 2 units in front of the hero and is 3.75 long, which leaves 1.75 beyond his
  // position: 1.7 hits, 1.8 misses.
  for (const float distance : {1.7f, 1.8f}) {
    SCOPED_TRACE(distance);
    ground_rig rig({"running_grind", "standing"});
    ASSERT_TRUE(rig.ok());
    face_block(rig, 0.0f, 1.0f);
    plr_loco_running_grind_state* s = grind(rig);
    ASSERT_NE(s, nullptr);
    face_block(rig, 0.0f, distance);
    EXPECT_EQ(s->track_wall(0.0f), distance < 1.75f);
  }
  // Oblique, the probe runs along the wall's own normal from 2 units off it.
  ground_rig rig({"running_grind", "standing"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 30.0f, 1.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->approach_side, 2);
  // The normal stored at entry is the face's own, so turning the hero 30 degrees does not shorten
  // the reach.
  rig.place(vector3d(25.0f, 1.0f, wall_z - 1.7f), facing(rig));
  EXPECT_TRUE(s->track_wall(0.0f));
  // The call above succeeded and pulled him in to 1 unit, so he has to be placed again.
  rig.place(vector3d(25.0f, 1.0f, wall_z - 1.8f), facing(rig));
  EXPECT_FALSE(s->track_wall(0.0f));
}

TEST_F(RunningGrind, TheModeLockKeepsTheHeroOnALostWall) {
  ground_rig rig({"running_grind", "standing", "jump_launch"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));  // away from every wall
  // The lost wall makes the frame ask for a jump, but leave_wall_jump answers NO_EXIT while the
  // lock is on. The clip has not played out either, so no other exit is tried.
  rig.hero->player->set_mode_locked(true);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
  rig.hero->player->set_mode_locked(false);
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP);
}

TEST_F(RunningGrind, JumpingOffHeadOnTurnsTheHeroAwayFromTheWall) {
  ground_rig rig({"running_grind", "standing", "jump_launch"});
  ASSERT_TRUE(rig.ok());
  // 10 degrees is still head-on, yet not square to the wall, which shows that the turn reverses
  // his own facing rather than taking the wall's normal.
  face_block(rig, 10.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->approach_side, 1);
  const vector3d before = facing(rig);
  als_recorder rec(rig.hero->als);
  EXPECT_EQ(s->leave_wall_jump(), EXIT_WITH_JUMP);
  float type = 0.0f, direction = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::JUMP_TYPE, &type));
  ASSERT_TRUE(rec.last_float(als_param_id::JUMP_DIRECTION, &direction));
  EXPECT_FLOAT_EQ(type, 32.0f);
  EXPECT_FLOAT_EQ(direction, 9.0f);
  EXPECT_EQ(rig.hero->player->loco_request_id, 32);
  const vector3d after = facing(rig);
  EXPECT_NEAR(after.x, -before.x, 1e-4f);
  EXPECT_NEAR(after.z, -before.z, 1e-4f);
  // leave_wall_jump passes -1 and the cooldown comes out as 0.5, so the negative argument is not
  // stored as it stands.
  EXPECT_FLOAT_EQ(rig.hero->player->cooldowns.cooldown_7, 0.5f);
}

TEST_F(RunningGrind, JumpingOffObliqueTurnsSevenAndAHalfDegreesAwayByTheSide) {
  for (const float degrees : {30.0f, -30.0f}) {
    SCOPED_TRACE(degrees);
    ground_rig rig({"running_grind", "standing", "jump_launch"});
    ASSERT_TRUE(rig.ok());
    face_block(rig, degrees);
    plr_loco_running_grind_state* s = grind(rig);
    ASSERT_NE(s, nullptr);
    const int32_t side = s->approach_side;
    ASSERT_EQ(side, degrees > 0.0f ? 2 : 3);
    const vector3d before = facing(rig);
    als_recorder rec(rig.hero->als);
    EXPECT_EQ(s->leave_wall_jump(), EXIT_WITH_JUMP);
    float type = 0.0f, direction = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::JUMP_TYPE, &type));
    ASSERT_TRUE(rec.last_float(als_param_id::JUMP_DIRECTION, &direction));
    EXPECT_FLOAT_EQ(type, 33.0f);
    EXPECT_FLOAT_EQ(direction, side == 2 ? 6.0f : 4.0f);
    const vector3d after = facing(rig);
    // Headings about the y axis, taken as atan2(x, z). The two sides turn opposite ways, so only
    // the size is compared: 7.5 degrees is 0.1309 radians.
    const float turned = std::atan2(after.x, after.z) - std::atan2(before.x, before.z);
    EXPECT_NEAR(std::fabs(turned), 0.1309f, 1e-3f);
  }
}

TEST_F(RunningGrind, NoOtherWayOffUntilTheAnimationHasPlayed) {
  ground_rig rig({"running_grind", "standing", "wall_grind"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  int frames = 0;
  uint32_t code = NO_EXIT;
  // The cap of 20 ends the loop if no exit ever comes. Climbing 0.5 a frame, the hero is at most
  // 10 units up by then, still on the 30 high face.
  while (code == NO_EXIT && frames < 20) {
    code = rig.frame(frame_time);
    ++frames;
  }
  EXPECT_EQ(code, EXIT_WITH_WALL_GRIND);
  EXPECT_GE(frames * frame_time, 1.0f - 1e-3f) << "not before the 1 s clip has played";
  // The 1 s clip takes ten frames; the eleventh allows for a remainder still above 0.0001 on the
  // tenth.
  EXPECT_LE(frames, 11);
}

TEST_F(RunningGrind, PushingTheStickAwayFromTheWallJumpsOff) {
  ground_rig rig({"running_grind", "standing", "jump_launch"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  // The cosine of 45 degrees is 0.707, above the limit of 0.5, and the stick's 1.0 is above its
  // own 0.5. This exit does not wait for the clip, so one frame is enough.
  rig.stick(1.0f, vector3d(0.5f, 0.0f, -0.5f));  // 45 degrees off the wall's normal
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP);
}

TEST_F(RunningGrind, LeavingGivesGravityAndStandingBackButNotTheDrag) {
  ground_rig rig({"running_grind", "standing"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  // A nonzero value set before entry makes the 0 found after leaving proof that nothing put it
  // back.
  rig.hero->physical->drag_coefficient = 0.3f;
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  // Set after entry because activate clears the flag itself; the check below is that deactivate
  // clears it too.
  rig.hero->player->set_timed_flag_b(true, 0.0f);
  rig.leave();
  EXPECT_NE(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_NE(rig.hero->standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_FALSE(rig.hero->player->is_timed_flag_b());
  EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, 0.0f) << "kept as the data has it";
}

TEST_F(RunningGrind, TheWallSprintPressAtEntryAllowsTheWallSprint) {
  ground_rig rig({"running_grind", "standing"});
  ASSERT_TRUE(rig.ok());
  face_block(rig, 0.0f);
  rig.hold(9);  // WALL_SPRINT_ATTACH
  plr_loco_running_grind_state* s = grind(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->wall_sprint_allowed, 1);
  rig.release(9);
  rig.leave();  // leaving takes the timed enable
  // Must come after rig.leave(), since deactivate would clear the flag before the next entry could
  // read it.
  rig.hero->player->set_timed_flag_b(true, 0.0f);
  s = grind(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->wall_sprint_allowed, 1) << "or the timed enable";
  EXPECT_FALSE(rig.hero->player->is_timed_flag_b()) << "taken";
  rig.leave();
  // Neither the button nor the flag is left now, so activate has to work the permission out anew
  // rather than keep the last one.
  s = grind(rig);
  EXPECT_EQ(s->wall_sprint_allowed, 0);
}

}  // namespace
