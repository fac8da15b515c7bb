/*
 * Checks the aiming geometry on plain vectors and the module on a small loaded skeleton. The
 * fixture builds the skeleton, a core that it owns and a module, but leaves set_owner to each
 * test, since that call finds the bones and registers the add-on. Most module tests then write the
 * stored directions directly and call apply, so one step can be worked out by hand. The last one
 * drives the module through the shared add-on pass instead. No test supplies a target, so the
 * turns seen here are returns to rest.
 */
#include "ai/aiming/aim_mech_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "anim/mocomp/animation_add_on.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float pi = 3.14159265f;

// NaN passes through arithmetic unnoticed, so the tests ask for finite components explicitly.
bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A mech: the waist, elbow and forearm bones under a root, facing +z.
class MechAim : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The bones form a chain in which each is the child of the one before. Their names match the
    // module's fallbacks, so no bone parameters need setting.
    g = rig.load_image(skeleton_conglomerate({"ROOT", "TORSO TWIST", "ch_spartaexo15", "ch_spartaexo16"}, {-1, 0, 1, 2},
                                             {image_matrix_at(0, 0, 0), image_matrix_at(0, 1, 0),
                                              image_matrix_at(0.3f, 1.4f, 0), image_matrix_at(0.3f, 1.1f, 0.1f)},
                                             0xA1A1, {0, 0, 0}));
    ASSERT_NE(g, nullptr);
    core = std::make_unique<ai_core>();
    core->owner = g;
    mech = std::make_unique<aim_mech_inode>();
  }
  // The module goes first because it is registered in the pass and refers to the core, whose owner
  // belongs to the rig. Resetting a module that a test has already destroyed is harmless.
  void TearDown() override {
    mech.reset();
    core.reset();
    rig.release();
    world_fixture::TearDown();
  }
  // Reads the third row of the waist matrix; it needs set_owner to have found the bone.
  vector3d waist_facing() {
    matrix4x4 m;
    g->get_member_abs_po(mech->waist_bone, m);
    return vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
  }

  biped_rig_test::biped rig;
  conglomerate* g = nullptr;
  std::unique_ptr<ai_core> core;
  std::unique_ptr<aim_mech_inode> mech;
};

TEST(MechAimGeometry, limit_direction_keeps_a_direction_within_the_limit_and_blends_one_beyond) {
  const vector3d axis(0, 0, 1);
  // 0.3 radians from the axis is inside the limit of 0.5, so the direction must come back
  // untouched.
  const vector3d inside(std::sin(0.3f), 0, std::cos(0.3f));
  const vector3d kept = aim_limit_direction(inside, 0.5f, axis);
  EXPECT_FLOAT_EQ(kept.x, inside.x);
  EXPECT_FLOAT_EQ(kept.z, inside.z);
  const vector3d behind(0, 0, -1);  // pi away; limit pi/2 gives f = 1/2
  // Here the angle is pi/2 and the limit pi/4, so f = 1/2 and the blend (0.5, 0, 0.5) normalises
  // to about (0.707, 0, 0.707), still on the +x side.
  const vector3d limited = aim_limit_direction(vector3d(1, 0, 0), pi / 4, axis);
  EXPECT_NEAR(std::sqrt(vector3d_length_squared(limited)), 1.0f, 1e-5f);
  EXPECT_LT(aim_angle_between(limited, axis), pi / 2);
  EXPECT_GT(limited.x, 0.0f);
  // Exactly opposite the axis the blend has no direction: the axis itself.
  const vector3d opposite = aim_limit_direction(behind, pi / 2, axis);
  EXPECT_TRUE(finite(opposite));
}

// The expected t is the step over the angle, capped at one: pi/20 over pi/2 gives 0.1, while pi
// over pi/2 would be 2 and gives 1. With no angle left t is 1 even at zero speed, where the
// division would be 0/0.
TEST(MechAimGeometry, a_turn_step_never_gives_nan_and_covers_at_most_the_angle) {
  struct row {
    const char* label;
    vector3d from, to;
    float step;
    float t;
  } rows[] = {
      {"zero speed, zero angle", {0, 0, 1}, {0, 0, 1}, 0.0f, 1.0f},
      {"zero angle", {0, 0, 1}, {0, 0, 1}, 0.1f, 1.0f},
      {"dot rounds past one", {0, 0, 1.0000002f}, {0, 0, 1}, 0.0f, 1.0f},
      {"a tenth of the way", {1, 0, 0}, {0, 0, 1}, pi / 20, 0.1f},
      {"more than the angle", {1, 0, 0}, {0, 0, 1}, pi, 1.0f},
      {"zero speed", {1, 0, 0}, {0, 0, 1}, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    // Starts outside the valid range, so a step that failed to write t would be caught.
    float t = -1.0f;
    const vector3d n = aim_turn_step(r.from, r.to, r.step, &t);
    EXPECT_TRUE(finite(n)) << r.label;
    EXPECT_NEAR(t, r.t, 1e-5f) << r.label;
  }
}

TEST(MechAimGeometry, the_signed_angle_is_negative_on_the_positive_side) {
  // b lies 0.4 radians from z toward +x. Taken as the first argument it is on the positive side
  // and gives -0.4; z itself has no x component and gives +0.4.
  const vector3d z(0, 0, 1), b(std::sin(0.4f), 0, std::cos(0.4f)), side(1, 0, 0);
  EXPECT_NEAR(aim_signed_angle(b, z, side), -0.4f, 1e-5f);
  EXPECT_NEAR(aim_signed_angle(z, b, side), 0.4f, 1e-5f);
  // Turning the facing by the signed angle from the reference to W.Z
  // brings the reference onto W.Z.
  const vector3d w_x(std::cos(0.4f), 0, -std::sin(0.4f));
  // w_x is the x axis of a frame turned by 0.4, at right angles to b. z falls on its negative
  // side, so the angle is +0.4 and the rotation carries z onto b.
  const vector3d turned = aim_rotate_about_vertical(z, aim_signed_angle(z, b, w_x));
  EXPECT_NEAR(turned.x, b.x, 1e-5f);
  EXPECT_NEAR(turned.z, b.z, 1e-5f);
}

TEST_F(MechAim, set_owner_finds_the_bones_and_puts_the_add_on_in_the_pass) {
  mech->set_owner(core.get());
  EXPECT_NE(mech->waist_bone, aim_mech_no_bone);
  EXPECT_NE(mech->elbow_bone, aim_mech_no_bone);
  EXPECT_NE(mech->forearm_bone, aim_mech_no_bone);
  EXPECT_EQ(mech->flags & (aim_mech_flag::torso_at_rest | aim_mech_flag::arm_at_rest),
            aim_mech_flag::torso_at_rest | aim_mech_flag::arm_at_rest);
  // The actor faces +z and the arm starts the opposite way.
  EXPECT_FLOAT_EQ(mech->arm_direction.z, -1.0f);
  EXPECT_EQ(mech->add_on.module, mech.get());
  EXPECT_TRUE(mech->registers_for_pass(1));
  EXPECT_FALSE(mech->registers_for_pass(0));
}

TEST_F(MechAim, an_enabled_torso_without_target_turns_back_at_twice_the_speed_and_stays_finite_at_zero_speed) {
  mech->params().set_int(mash_name_hash("torso_turn_enabled"), 1);
  mech->set_owner(core.get());
  const float quarter = pi / 2;
  // A quarter turn off; the waist's animated axis is where the last update
  // left it, so the animation turned nothing.
  mech->torso_facing = vector3d(1, 0, 0);
  // Equal reference and waist axis make the signed angle zero, so the only change to the facing is
  // the timed step.
  mech->torso_aim_reference = waist_facing();
  mech->apply(0.1f);
  // 0.785 rad/s x 0.1 s x 2 over a quarter turn.
  const float t = 0.7853982f * 0.1f * 2.0f / quarter;
  const vector3d facing = mech->torso_facing;
  // t is 0.1, so the step from +x toward +z gives (0.9, 0, 0.1), whose x is about 0.994 once
  // normalised.
  EXPECT_NEAR(facing.x, (1 - t) / std::sqrt((1 - t) * (1 - t) + t * t), 1e-4f);
  EXPECT_EQ(mech->flags & aim_mech_flag::torso_at_rest, 0u);
  EXPECT_NEAR(waist_facing().x, -facing.x, 1e-4f) << "the bone faces away from the facing";

  // No speed and nothing left to turn: the facing stays a direction.
  mech->params().set_float(mash_name_hash("torso_turn_speed"), 0.0f);
  mech->torso_facing = mech->torso_aim_reference = vector3d(0, 0, 1);
  // Zero speed makes the step zero whatever the angle; only finite results are asked for.
  mech->apply(0.1f);
  EXPECT_TRUE(finite(mech->torso_facing));
  EXPECT_TRUE(finite(waist_facing()));
}

TEST_F(MechAim, a_disabled_arm_falls_to_rest_once_a_step_covers_half_the_angle_and_then_stays) {
  mech->set_owner(core.get());
  // The arm parameter is never set, so clearing this bit is what lets aim_arm run at all.
  mech->flags &= ~aim_mech_flag::arm_at_rest;  // aiming was just switched off
  mech->torso_facing = vector3d(0, 0, 1);
  mech->arm_direction = vector3d(1, 0, 0);  // a quarter turn from rest (-z)
  // The step is 1.047 x 0.1 = 0.105 radians out of 1.571, so t is about 0.07 and the arm moves
  // slightly from +x toward -z.
  mech->apply(0.1f);
  EXPECT_EQ(mech->flags & aim_mech_flag::arm_at_rest, 0u) << "one step is far below half the angle";
  const vector3d after_one = mech->arm_direction;
  EXPECT_GT(after_one.x, 0.0f);
  EXPECT_LT(after_one.z, 0.0f);
  mech->arm_direction = vector3d(std::sin(0.1f), 0, -std::cos(0.1f));  // 0.1 rad left: a step of 0.105 covers it
  // t is capped at 1, above one half, so the arm goes to rest and returns before storing a new
  // direction.
  mech->apply(0.1f);
  EXPECT_NE(mech->flags & aim_mech_flag::arm_at_rest, 0u);
  const vector3d rested = mech->arm_direction;
  // Disabled and at rest, the arm step now returns at its first check, so the direction must not
  // change.
  mech->apply(0.1f);
  EXPECT_FLOAT_EQ(mech->arm_direction.x, rested.x);
  EXPECT_FLOAT_EQ(mech->arm_direction.z, rested.z);
}

TEST_F(MechAim, the_add_on_leaves_the_pass_on_release_and_on_destruction) {
  mech->params().set_int(mash_name_hash("torso_turn_enabled"), 1);
  mech->set_owner(core.get());
  mech->torso_facing = vector3d(1, 0, 0);
  mech->torso_aim_reference = waist_facing();
  animation_add_on_update_all(0.1f);
  const vector3d turned = mech->torso_facing;
  EXPECT_LT(turned.x, 1.0f) << "the pass ran the module";

  // The module still exists and keeps its facing; only its place in the pass is gone.
  mech->release_members();
  animation_add_on_update_all(0.1f);
  EXPECT_FLOAT_EQ(mech->torso_facing.x, turned.x) << "released: no longer in the pass";

  // Binding again registers the add-on but does not reset the directions, since the set-up bit is
  // still set. That is why the facing can still be compared with the earlier value.
  mech->set_owner(core.get());
  mech->reset();
  animation_add_on_update_all(0.1f);
  EXPECT_FLOAT_EQ(mech->torso_facing.x, turned.x) << "reset takes it out too";

  // Destroyed while in the pass: the pass must not reach it.
  mech->set_owner(core.get());
  // There is no value left to compare: the test passes if the following update runs without
  // touching the destroyed module.
  mech.reset();
  animation_add_on_update_all(0.1f);
}

}  // namespace
