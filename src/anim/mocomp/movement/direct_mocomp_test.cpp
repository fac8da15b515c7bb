// The direct mocomp travels the desired movement direction at the desired
// speed every frame, on top of the animation's root motion, and turns with
// the simple orientation's step.
#include "anim/mocomp/movement/direct_mocomp.h"

#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

class direct_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(als::direct_mocomp::mash_class_hash);
  }
};

TEST_F(direct_test, WithoutVariablesItAdvancesOneUnitASecondAlongItsFacingPlusRootMotion) {
  place(vector3d(2.0f, 0.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  step(0.0f, 0.0f, 0.05f);  // local forward: world -x
  frame(0.1f);
  // With no variables held, the fallbacks apply: the owner's forward axis at speed 1 gives 0.1
  // over the 0.1 s frame, and the root motion's 0.05 along the same facing brings x to 1.85.
  expect_near(position(), vector3d(2.0f - 0.1f - 0.05f, 0.0f, 0.0f));
  expect_near(forward(), vector3d(-1.0f, 0.0f, 0.0f));
  const motion_record* r = owner->get_motion_record();
  ASSERT_NE(r, nullptr);
  // The recorded delta covers both parts, -0.1 of steering and -0.05 of root motion, so travel set
  // directly on the owner is counted too.
  EXPECT_NEAR(r->delta.m[3][0], -0.15f, 1e-5f);
}

TEST_F(direct_test, TheDirectionIsNotNormalised) {
  struct case_row {
    vector3d dir;
    float speed;
    vector3d per_frame;  // dt 0.1
  };
  // The second row tells the two behaviours apart: length 2 at speed 1.5 for 0.1 s gives 0.3,
  // where a normalised direction would give 0.15. The third shows that vertical travel is kept.
  const case_row rows[] = {
      {{1.0f, 0.0f, 0.0f}, 1.5f, {0.15f, 0.0f, 0.0f}},
      {{2.0f, 0.0f, 0.0f}, 1.5f, {0.3f, 0.0f, 0.0f}},
      {{0.0f, 0.5f, 0.0f}, 2.0f, {0.0f, 0.1f, 0.0f}},
  };
  for (const case_row& row : rows) {
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_vector(als_var::DESIRED_MOVEMENT_DIR, row.dir);
    set_number(als_var::DESIRED_SPEED, row.speed);
    ASSERT_NE(make(), nullptr);
    no_root_motion();
    frame(0.1f);
    expect_near(position(), row.per_frame);
  }
}

TEST_F(direct_test, ItFacesItsMovementDirectionUnlessAForwardIsHeld) {
  params().set_float(h("turn_rate"), 180.0f);
  set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(1.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  for (int k = 0; k < 20; ++k) frame(0.1f);
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));

  // The movement direction stays held at +x, so from here on facing and travel differ.
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, -1.0f));
  for (int k = 0; k < 20; ++k) frame(0.1f);
  expect_near(forward(), vector3d(0.0f, 0.0f, -1.0f));
  // Forty frames of 0.1 s at the fallback speed of 1 make 4 units, with root motion off so that
  // nothing else adds to x.
  EXPECT_NEAR(position().x, 4.0f, 1e-3f) << "travel followed the movement direction throughout";
}

TEST_F(direct_test, TheMovementWindowGatesTheTurnNotTheTravel) {
  params().set_int(h("use_movement_window"), 1);
  set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(1.0f, 0.0f, 0.0f));
  anim.duration = 2.0f;
  play();
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  // Before MOVE_BEGIN the position grows by 0.1 a frame while the facing stays at +z, although the
  // desired forward has fallen back to +x.
  for (int k = 1; k <= 5; ++k) {
    frame(0.1f);
    expect_near(position(), vector3d(0.1f * static_cast<float>(k), 0.0f, 0.0f));
    expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f));
  }
  raise(event_id::MOVE_BEGIN);
  frame(0.1f);
  EXPECT_GT(forward().x, 0.0f) << "inside the window it turns";
  // The sixth frame adds the same 0.1 as the five before it, so opening the window leaves the
  // travel unchanged.
  EXPECT_NEAR(position().x, 0.6f, 1e-4f);
}

TEST_F(direct_test, EachEntryIsAFreshInstanceThatCapturesAtOnce) {
  // Held before make, because no frame runs here: the values checked below can only come from the
  // capture in initialize.
  set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(0.0f, 0.0f, 3.0f));
  set_number(als_var::DESIRED_SPEED, 2.0f);
  auto* d = make<als::direct_mocomp>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->needs_fresh_instance());
  expect_near(d->movement_dir, vector3d(0.0f, 0.0f, 3.0f));
  expect_near(d->desired_forward, vector3d(0.0f, 0.0f, 3.0f));
  expect_near(d->desired_up, vector3d(0.0f, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(d->speed, 2.0f);
}

}  // namespace
}  // namespace mocomp_test
