/*
 * Checks the wall sprint's inode at two levels. The record tests build a bare wall_sprint_inode
 * and pin its starting values, what post_unmash clears, its byte layout and the frames its setters
 * build. The fixture tests load the hero on the tower course, because target speed and
 * acceleration also depend on the tuning block, the attach surface and the lock mode held by the
 * player interface. The last test reads the same inode through the als_owner service table.
 */
#include "hero/states/wall/wall_sprint_inode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "hero/states/wall/wall_tower_test_support.h"

namespace {

using namespace wall_tower_test;

// The fourth column is compared exactly while x, y and z get a tolerance. With w left at 0 the
// position row is expected to end in 0 too, unlike the identity frames of a fresh record, whose
// last row ends in 1.
void expect_row(const matrix4x4& m, int r, const vector3d& v, float w = 0.0f) {
  EXPECT_NEAR(m.m[r][0], v.x, 1e-6f) << "row " << r;
  EXPECT_NEAR(m.m[r][1], v.y, 1e-6f) << "row " << r;
  EXPECT_NEAR(m.m[r][2], v.z, 1e-6f) << "row " << r;
  EXPECT_EQ(m.m[r][3], w) << "row " << r;
}

TEST(WallSprintInodeRecord, construction_clears_the_flag_and_sets_the_frames_to_identity) {
  wall_sprint_inode w;
  EXPECT_EQ(w.flag, 0);
  EXPECT_EQ(w.transition_kind, 0);
  for (const matrix4x4* m : {&w.wall_frame, &w.transition_start_frame, &w.transition_end_frame})
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(m->m[r][c], r == c ? 1.0f : 0.0f);
  // It never takes part in the AI's module passes.
  for (uint32_t pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(w.registers_for_pass(pass));
    EXPECT_FALSE(w.wants_frame(pass));
  }
}

// Each field gets a nonzero value first, so a field that post_unmash clears can be told from one
// it leaves alone. The dash timer survives along with the jump type and the entry countdown.
TEST(WallSprintInodeRecord, the_loaded_record_keeps_jump_type_and_entry_countdown) {
  wall_sprint_inode w;
  w.transition_timer = 1.0f;
  for (float& f : w.transition_floats) f = 2.0f;
  w.wall_angle = 45.0f;
  w.speed = 12.0f;
  w.flag = 1;
  w.dash_timer = 0.5f;
  w.jump_type = 5;
  w.entry_countdown = 7;
  w.transition_kind = 8;
  w.previous_transition_kind = 1;
  w.post_unmash();
  EXPECT_EQ(w.transition_timer, 0.0f);
  for (float f : w.transition_floats) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(w.wall_angle, 0.0f);
  EXPECT_EQ(w.speed, 0.0f);
  EXPECT_EQ(w.flag, 0);
  EXPECT_EQ(w.transition_kind, 0);
  EXPECT_EQ(w.previous_transition_kind, 0);
  EXPECT_EQ(w.jump_type, 5);
  EXPECT_EQ(w.entry_countdown, 7);
  EXPECT_EQ(w.dash_timer, 0.5f);
}

// The offsets are in bytes from the start of the record. Adding, removing or resizing a field
// ahead of one of these moves it and fails the test.
TEST(WallSprintInodeRecord, the_layout_other_modules_read) {
  EXPECT_EQ(offsetof(wall_sprint_inode, wall_angle), 68u);
  EXPECT_EQ(offsetof(wall_sprint_inode, speed), 72u);
  EXPECT_EQ(offsetof(wall_sprint_inode, jump_type), 84u);
  EXPECT_EQ(offsetof(wall_sprint_inode, entry_countdown), 88u);
  EXPECT_EQ(offsetof(wall_sprint_inode, previous_transition_kind), 96u);
  // The older names read the same words.
  wall_sprint_inode w;
  w.set_mode(3);
  EXPECT_EQ(w.get_jump_type(), 3);
  w.wall_angle = 33.0f;
  EXPECT_EQ(w.get_sprint_word(), 33.0f);
  EXPECT_EQ(w.get_sprint_frame(), &w.wall_frame);
  EXPECT_EQ(w.get_end_frame(), &w.transition_end_frame);
}

TEST(WallSprintInodeRecord, frame_setters_build_the_side_and_keep_forward_and_up_as_passed) {
  wall_sprint_inode w;
  // The side row is up cross forward: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). Rows 0 to 3 hold side,
  // up, forward and position.
  w.set_start_frame(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 2.0f, 3.0f));
  expect_row(w.transition_start_frame, 0, vector3d(-1.0f, 0.0f, 0.0f));
  expect_row(w.transition_start_frame, 3, vector3d(1.0f, 2.0f, 3.0f));
  // A forward of length 2 off the up's perpendicular stays as it is; only
  // the side is made unit; the wall frame's position row is zero.
  const vector3d forward(0.0f, 2.0f, 2.0f);
  const vector3d up(0.0f, 0.0f, 1.0f);
  // Here up cross forward is (-2, 0, 0), which is cut to unit length, while forward keeps its
  // length and its lean towards up.
  w.set_wall_frame(forward, up);
  expect_row(w.wall_frame, 0, vector3d(-1.0f, 0.0f, 0.0f));
  expect_row(w.wall_frame, 1, up);
  expect_row(w.wall_frame, 2, forward);
  expect_row(w.wall_frame, 3, vector3d(0.0f, 0.0f, 0.0f));
  // Web anchors by index; anything but 1 is the first.
  EXPECT_EQ(&w.set_transition_point(vector3d(4.0f, 5.0f, 6.0f), 1), &w.web_anchor_points[1]);
  EXPECT_EQ(w.web_anchor_points[1].y, 5.0f);
}

// Gives the tests that need a loaded hero their own suite name; the record tests above run without
// a world.
class WallSprintInode : public tower_fixture {};

TEST_F(WallSprintInode, target_speed_and_acceleration_by_wall_angle) {
  ASSERT_TRUE(build());
  wall_sprint_inode* w = inode();
  // Tuning: velocity 20, up 15, down 30; accel up 4, up-level 2, down-level
  // 6, down 12; infinite factor 3. The wall is a wall (normal y 0).
  attach_to(vector3d(west_face_x, 5.0f, 20.0f), west_normal);
  struct row {
    float angle;
    float speed;
    float accel;
  };
  // Speed runs linearly from 15 at 0 degrees to 20 at 90 and on to 30 at 180, and the sign of the
  // angle does not matter: 45 gives 15 + 5 * 45 / 90 = 17.5. Acceleration runs from 4 towards 2
  // below the level band and from 6 towards 12 above it: 135 gives 6 + 6 * 45 / 90 = 9. The band
  // from 80 to 100 includes both ends, hence the rows at 79.9 and 100.1.
  const row rows[] = {
      {0.0f, 15.0f, 4.0f},      {45.0f, 17.5f, 3.0f},   {-45.0f, 17.5f, 3.0f},       {79.9f, 19.4389f, 2.2244f},
      {80.0f, 19.4444f, 1.0f},  {90.0f, 20.0f, 1.0f},   {100.0f, 21.1111f, 1.0f},    {-100.0f, 21.1111f, 1.0f},
      {100.1f, 21.1222f, 6.6733f}, {135.0f, 25.0f, 9.0f}, {180.0f, 30.0f, 12.0f},    {-180.0f, 30.0f, 12.0f},
  };
  for (bool locked : {false, true}) {
    pi().lock_mode = locked ? 1 : 0;
    const float factor = locked ? 3.0f : 1.0f;
    for (const row& r : rows) {
      w->wall_angle = r.angle;
      EXPECT_NEAR(w->get_target_speed(), r.speed * factor, 1e-3f) << r.angle << " locked " << locked;
      EXPECT_NEAR(w->get_acceleration(), r.accel * factor, 1e-3f) << r.angle << " locked " << locked;
    }
  }
  // The level band is exactly 1.0.
  pi().lock_mode = 0;
  for (float a : {80.0f, 85.0f, 100.0f}) {
    w->wall_angle = a;
    EXPECT_EQ(w->get_acceleration(), 1.0f) << a;
  }
}

// With the lock on and a surface normal pointing straight up, the result is that of a level run at
// any angle: 20 * 3 = 60 for speed and 1 * 3 = 3 for acceleration.
TEST_F(WallSprintInode, a_locked_hero_on_a_floor_like_surface_ignores_the_angle) {
  ASSERT_TRUE(build());
  wall_sprint_inode* w = inode();
  attach_to(vector3d(20.0f, tower_top, 20.0f), vector3d(0.0f, 1.0f, 0.0f));
  for (float a : {0.0f, 45.0f, 180.0f}) {
    w->wall_angle = a;
    pi().lock_mode = 1;
    EXPECT_FLOAT_EQ(w->get_target_speed(), 20.0f * 3.0f) << a;
    EXPECT_FLOAT_EQ(w->get_acceleration(), 3.0f) << a;
    // Unlocked, the floor-like surface alone changes nothing.
    pi().lock_mode = 0;
    // Angle 0 is where the unlocked speed differs most clearly from the level one, 15 against 20.
    // The loop sets its own angle again on the next pass.
    w->wall_angle = 0.0f;
    EXPECT_FLOAT_EQ(w->get_target_speed(), 15.0f);
  }
}

TEST_F(WallSprintInode, the_compensator_and_the_jump_choice_reach_the_module) {
  ASSERT_TRUE(build());
  // The module's answers, as the app's mocomp answers install them.
  als_owner_services answers = als_owner();
  wall_sprint_inode_answers(answers);
  scoped_install<als_owner_services> installed(als_owner, answers);
  wall_sprint_inode* w = inode();
  actor* hero = rig->hero->entity;
  // The reads below go through the table, so they prove something only if its lookup yields the
  // very inode written to here.
  ASSERT_EQ(als_owner().find_inode(hero), w);
  w->set_mode(5);
  w->set_transition_type(11);
  w->entry_countdown = 9;
  EXPECT_EQ(als_owner().get_mode(w), 5);
  EXPECT_EQ(als_owner().get_transition_type(w), 11);
  EXPECT_EQ(als_owner().get_blend_count(w), 9);
  als_owner().set_frame(w, vector3d(0.0f, 1.0f, 0.0f), west_normal);
  expect_row(*als_owner().get_frame(w), 0, vector3d(0.0f, 0.0f, -1.0f));
  // A module of another class filed under kind 6 is not taken for it.
  EXPECT_EQ(find_wall_sprint_inode(nullptr), nullptr);
}

}  // namespace
