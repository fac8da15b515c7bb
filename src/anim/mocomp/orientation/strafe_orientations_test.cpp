// The strafers carry the animation's pace along the desired movement
// direction while they turn toward the desired forward; the relative forms
// keep the actor's own up; the vertical form faces world up along a surface.
#include "anim/mocomp/orientation/strafe_orientations.h"

#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

// Adds a reset of the held variables to the rig. It wipes every block in base at once, so a
// looping test calls it first in a row and sets that row's values afterwards.
class strafe_test : public rig {
 protected:
  // Every variable unset again, for the next row of a table.
  void clear_variables() { std::memset(static_cast<void*>(base.blocks), 0, sizeof base.blocks); }
};

// The four classes whose adjust_delta ends in strafe_adjust_delta; the two relative ones inherit
// it and change only the desired orientation.
constexpr uint32_t strafers[] = {
    als::strafe_mocomp::mash_class_hash,
    als::strafe_mocomp_on_foot::mash_class_hash,
    als::relative_strafe_mocomp::mash_class_hash,
    als::relative_strafe_mocomp_on_foot::mash_class_hash,
};

// The animation steps along its own z while the held direction is world x, so the path shows that
// the step gives only the distance and the variable gives the direction. Each frame covers 0.1; a
// direction used at its held length of 3 would cover 0.3.
TEST_F(strafe_test, WalksTheAnimationsPaceToTheRightWhileTurningTowardTheDesiredForward) {
  for (uint32_t cls : strafers) {
    SCOPED_TRACE(cls);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    use_class(cls);
    params().set_float(h("turn_rate"), 90.0f);
    set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(3.0f, 0.0f, 0.0f));  // normalised before use
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
    ASSERT_NE(make(), nullptr);
    for (int k = 1; k <= 30; ++k) {
      step(0.0f, 0.0f, 0.1f);
      frame(0.1f);
      expect_near(position(), vector3d(0.1f * static_cast<float>(k), 0.0f, 0.0f));
      // The first frame must show a partial turn: x = 0 would mean the facing had not moved, x = 1
      // that it had snapped to the target.
      if (k == 1) {
        EXPECT_GT(forward().x, 0.0f) << "the turn has begun";
        EXPECT_LT(forward().x, 0.9f) << "at the turn rate, not at once";
      }
    }
    expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
    // The record sums the frames, 30 steps of 0.1 making 3.0, although the strafe moves the owner
    // directly and takes its horizontal part out of the delta.
    const motion_record* r = owner->get_motion_record();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->delta.m[3][0], 3.0f, 1e-3f) << "the strafe is in the reported displacement";
    // The same owner serves the next class, whose displacement has to be counted from zero again.
    owner->reset_motion();
  }
}

TEST_F(strafe_test, AStandingAnimationStrafesAtTheStatesSpeed) {
  struct case_row {
    const char* name;
    float movement_speed;  // < 0: no parameter
    float desired_speed;   // < 0: not held
    float per_second;
  };
  // The rows climb the order of precedence: the default of 1, then the held variable, then the
  // parameter, which wins although the variable is held too.
  const case_row rows[] = {
      {"neither", -1.0f, -1.0f, 1.0f},
      {"DESIRED_SPEED", -1.0f, 3.0f, 3.0f},
      {"movement_speed over DESIRED_SPEED", 2.0f, 3.0f, 2.0f},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, a DESIRED_SPEED held for an earlier row would still be there for the next one.
    clear_variables();
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    use_class(als::strafe_mocomp::mash_class_hash);
    if (row.movement_speed >= 0.0f) params().set_float(h("movement_speed"), row.movement_speed);
    if (row.desired_speed >= 0.0f) set_number(als_var::DESIRED_SPEED, row.desired_speed);
    set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(1.0f, 0.0f, 0.0f));
    ASSERT_NE(make(), nullptr);
    // A zero horizontal step sends strafe_adjust_delta to its speed branch, where the distance is
    // speed times dt: 0.5, 1.5 and 1.0 for the three rows at half a second.
    no_root_motion();
    frame(0.5f);
    expect_near(position(), vector3d(0.5f * row.per_second, 0.0f, 0.0f));
  }
}

TEST_F(strafe_test, KeepsTheAnimationsVerticalMotion) {
  use_class(als::strafe_mocomp::mash_class_hash);
  set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(-1.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  step(0.0f, 0.25f, 0.1f);  // a jump arc's rise
  frame(0.1f);
  // The horizontal 0.1 is redirected to minus x, while the rise of 0.25 stays in the delta for the
  // caller to apply.
  expect_near(position(), vector3d(-0.1f, 0.25f, 0.0f));
  step(0.0f, -0.25f, 0.0f);  // straight down: no horizontal pace, so the state's speed
  frame(0.1f);
  // No speed is set, so the default of 1 over 0.1 seconds adds another 0.1 along minus x, and the
  // drop of 0.25 cancels the earlier rise.
  expect_near(position(), vector3d(-0.2f, 0.0f, 0.0f));
}

// With no direction held the owner's z axis is used, here (0, 0, -1), taking z from 1.0 to 0.8.
// The default speed would give only 0.1 in this frame, so the result also shows that the
// animation's pace was used.
TEST_F(strafe_test, WithoutAMovementDirectionItStrafesAlongItsFacing) {
  place(vector3d(1.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, -1.0f));
  use_class(als::strafe_mocomp::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  step(0.0f, 0.0f, 0.2f);
  frame(0.1f);
  expect_near(position(), vector3d(1.0f, 0.0f, 0.8f));
}

TEST_F(strafe_test, ARelativeOrientationOnAWallKeepsItsUpTheSimpleOneDoesNot) {
  for (uint32_t cls : {als::relative_orientation::mash_class_hash,
                       als::relative_orientation_on_foot::mash_class_hash}) {
    SCOPED_TRACE(cls);
    // The third argument is the actor's up, so it stands on a wall whose normal is +x.
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
    use_class(cls);
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 1.0f, 0.0f));  // climb the wall
    ASSERT_NE(make(), nullptr);
    no_root_motion();
    for (int k = 0; k < 30; ++k) frame(0.1f);
    // No up is held, so the target up is the owner's own x-pointing one and the quarter turn from
    // +z to +y happens about it.
    expect_near(up(), vector3d(1.0f, 0.0f, 0.0f));
    expect_near(forward(), vector3d(0.0f, 1.0f, 0.0f));
  }
  clear_variables();  // the simple one would face along its desired up: no turn at all
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
  use_class(als::simple_orientation::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  frame(0.1f);
  EXPECT_LT(up().x, 0.99f) << "the simple orientation pulls the up toward world up";
}

// World up is parallel to the actor's up on a floor, which leaves no direction in the floor plane
// to turn to. On a wall the two are perpendicular, so the facing can reach world up with the
// actor's up unchanged.
TEST_F(strafe_test, AVerticalOrientationOnAFloorDoesNotTurnOnAWallFacesWorldUp) {
  use_class(als::vertical_orientation::mash_class_hash);
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));  // never read
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  for (int k = 0; k < 10; ++k) frame(0.1f);
  expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f));
  expect_near(up(), vector3d(0.0f, 1.0f, 0.0f));

  // The forward held above is still set and now points along the wall's normal; the facing must
  // end at world up regardless.
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  for (int k = 0; k < 30; ++k) frame(0.1f);
  expect_near(forward(), vector3d(0.0f, 1.0f, 0.0f));
  expect_near(up(), vector3d(1.0f, 0.0f, 0.0f));
}

// The relative and vertical choices of facing and up, read directly.
TEST_F(strafe_test, RelativeAndVerticalDesiredOrientations) {
  // The two held flags decide whether the fixed vectors are set at all; a false one exercises the
  // fallback to the owner's axis, or for the vertical form's facing, world up.
  struct case_row {
    const char* name;
    uint32_t cls;
    bool forward_held, up_held;
    int inverse, use_x;
    vector3d forward, up;
  };
  // Owner faces +z with up +x (on a wall); held forward (0, 1, 0), held up (0, 0, -1).
  const case_row rows[] = {
      {"relative, nothing held", als::relative_orientation::mash_class_hash, false, false, 0, 0, {0, 0, 1}, {1, 0, 0}},
      {"relative, both held", als::relative_orientation::mash_class_hash, true, true, 0, 0, {0, 1, 0}, {0, 0, -1}},
      {"relative, inverse", als::relative_orientation::mash_class_hash, true, false, 1, 0, {0, -1, 0}, {1, 0, 0}},
      // x = unit(up x forward) = (1, 0, 0) x (0, 1, 0) = (0, 0, 1)
      {"relative, use_x", als::relative_orientation::mash_class_hash, true, false, 0, 1, {0, 0, 1}, {1, 0, 0}},
      {"relative strafe", als::relative_strafe_mocomp::mash_class_hash, true, false, 0, 0, {0, 1, 0}, {1, 0, 0}},
      {"vertical ignores the forward", als::vertical_orientation::mash_class_hash, true, false, 0, 0, {0, 1, 0},
       {1, 0, 0}},
      {"vertical, inverse", als::vertical_orientation::mash_class_hash, false, true, 1, 0, {0, -1, 0}, {0, 0, -1}},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_variables();
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
    use_class(row.cls);
    if (row.forward_held) set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 1.0f, 0.0f));
    if (row.up_held) set_vector(als_var::DESIRED_UP_VECTOR, vector3d(0.0f, 0.0f, -1.0f));
    // Both flags are written in every row, zeros included, so a 1 from an earlier row cannot
    // linger.
    params().set_int(h("inverse_facing"), row.inverse);
    params().set_int(h("use_x_facing"), row.use_x);
    auto* m = make<als::simple_orientation>();
    ASSERT_NE(m, nullptr);
    vector3d f, u;
    // Called through the base type without running a frame, so the chosen vectors are compared
    // exactly as the override returns them, before any turning.
    m->get_desired_orientation(&system, &base, f, u);
    expect_near(f, row.forward);
    expect_near(u, row.up);
  }
}

// The on-foot forms keep the foot pivot of their base: the lower foot stays
// planted while they turn.
class on_foot_variant_test : public strafe_test {
 protected:
  // The base fixture's actor is remembered because use_owner overwrites the owner pointer.
  void SetUp() override {
    strafe_test::SetUp();
    plain = owner;
  }
  // The order matters: the mocomp built on the biped is destroyed and the first actor put back
  // before the biped is released, and the base teardown then finds the owner it started with.
  void TearDown() override {
    use_owner(plain);
    body.release();
    strafe_test::TearDown();
  }
  // Destroys the current mocomp before the switch, since it holds a pointer to its owner, then
  // changes the fixture's and the system's owner together so that they never disagree.
  void use_owner(actor* a) {
    destroy();
    owner = a;
    system.owner = a;
  }

  biped_rig_test::biped body;
  actor* plain = nullptr;
};

TEST_F(on_foot_variant_test, TheOnFootFormsTurnAboutThePlantedFoot) {
  for (uint32_t cls : {als::strafe_mocomp_on_foot::mash_class_hash,
                       als::relative_strafe_mocomp_on_foot::mash_class_hash,
                       als::relative_orientation_on_foot::mash_class_hash}) {
    SCOPED_TRACE(cls);
    // Lets go of the biped from the previous pass before body is loaded again.
    use_owner(plain);
    biped_rig_options o;
    // The left foot is the lower one, so it is the foot expected to stay planted.
    o.left_foot_height = 0.0f;
    o.right_foot_height = 0.2f;
    ASSERT_NE(body.load(o), nullptr);
    use_owner(body.get());
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    use_class(cls);
    params().set_float(h("turn_accel_time"), 0.0f);
    // With no root motion the strafers would otherwise fall back to 1 unit a second and carry the
    // foot away; zero times dt keeps the owner in place.
    params().set_float(h("movement_speed"), 0.0f);  // a standing strafe that does not travel
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
    ASSERT_NE(make(), nullptr);
    vector3d planted(0.0f, 0.0f, 0.0f);
    // Taken before the first frame, as the reference for the foot after the turn.
    ASSERT_TRUE(body.world_position("BIP01 L FOOT", planted));
    no_root_motion();
    for (int k = 0; k < 10; ++k) frame();
    expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
    vector3d foot(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(body.world_position("BIP01 L FOOT", foot));
    expect_near(foot, planted);
    // The counterpart of the foot check: a turn about the actor's origin would leave the position
    // at zero. The squared bound asks for a shift of more than 0.01.
    EXPECT_GT(vector3d_length_squared(position()), 1e-4f) << "the origin swung round the foot";
    params().release();
  }
}

}  // namespace
}  // namespace mocomp_test
