// The input orientation spends the animation's pace along the travel
// direction while it turns toward the desired forward, and holds the
// layer's playback speed within the state's limits.
#include "anim/mocomp/orientation/input_orientation.h"

#include <cmath>

#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

class input_orientation_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(als::input_orientation::mash_class_hash);
    anim.duration = 1.0f;
    anim.loops = true;
  }
  // Zeroed blocks hold no variable, so a value set for one row cannot leak into the next, where
  // "not held" is itself a case.
  void clear_variables() { std::memset(static_cast<void*>(base.blocks), 0, sizeof base.blocks); }
  bool reported_motion() const { return owner->get_motion_record()->active != 0; }
};

TEST_F(input_orientation_test, ThePaceOfTheDeltaIsSpentAlongTheTravelDirection) {
  const float none = -100.0f;  // a variable not held
  struct row {
    const char* what;
    vector3d facing;
    vector3d delta;  // this frame's root motion, in the owner's frame
    vector3d movement_dir;  // x = none: not held
    float desired_speed;    // none: not held
    int32_t move_dir_from_anim;
    float blend;  // "facing_input_dir_blend"
    int32_t speed_override;
    float dt;
    vector3d expected;
  };
  const vector3d ahead(0.0f, 0.0f, 1.0f);
  const vector3d unheld(none, 0.0f, 0.0f);
  const float f30 = 1.0f / 30.0f;
  // The pace is the length of the whole delta: the square root of 0.05 squared plus 0.1 squared is
  // 0.1118. In the last row the actor faces +x, so its own side axis points to -z and a delta of
  // (0.1, 0, 0.1) becomes (0.1, 0, -0.1) in the world.
  const row rows[] = {
      {"forward 0.1 goes 0.1 along the movement direction to the side", ahead, {0, 0, 0.1f}, {1, 0, 0}, none, 0,
       -1.0f, 0, f30, {0.1f, 0, 0}},
      {"a rise of 0.05 is pace, not height: 0.1118 along the facing", ahead, {0, 0.05f, 0.1f}, unheld, none, 0, -1.0f,
       0, f30, {0, 0, 0.1118034f}},
      {"the rise spent along the movement direction", ahead, {0, 0.05f, 0.1f}, {-1, 0, 0}, none, 0, -1.0f, 0, f30,
       {-0.1118034f, 0, 0}},
      {"a blend of 0.5 between a side direction and the facing: 45 degrees", ahead, {0, 0, 0.1f}, {1, 0, 0}, none, 0,
       0.5f, 0, f30, {0.0707107f, 0, 0.0707107f}},
      {"a blend of 0 travels straight ahead", ahead, {0, 0, 0.1f}, {1, 0, 0}, none, 0, 0.0f, 0, f30, {0, 0, 0.1f}},
      {"DESIRED_SPEED 3 at 1/30 s under the override: 0.1 whatever the pace", ahead, {0, 0, 0.5f}, {1, 0, 0}, 3.0f,
       0, -1.0f, 1, f30, {0.1f, 0, 0}},
      {"the override without DESIRED_SPEED keeps the pace", ahead, {0, 0, 0.5f}, {1, 0, 0}, none, 0, -1.0f, 1, f30,
       {0.5f, 0, 0}},
      {"DESIRED_SPEED without the override keeps the pace", ahead, {0, 0, 0.5f}, {1, 0, 0}, 3.0f, 0, -1.0f, 0, f30,
       {0.5f, 0, 0}},
      {"a movement direction of length 2 doubles the distance", ahead, {0, 0, 0.1f}, {2, 0, 0}, none, 0, -1.0f, 0,
       f30, {0.2f, 0, 0}},
      {"a standing animation does not travel", ahead, {0, 0, 0}, {1, 0, 0}, none, 0, -1.0f, 0, f30, {0, 0, 0}},
      {"a standing animation under the override moves at DESIRED_SPEED", ahead, {0, 0, 0}, {1, 0, 0}, 3.0f, 0,
       -1.0f, 1, 0.5f, {1.5f, 0, 0}},
      {"move_dir_from_anim: the animation's own direction, turned into the world", {1, 0, 0}, {0.1f, 0, 0.1f},
       {0, 0, 1}, none, 1, -1.0f, 0, f30, {0.1f, 0, -0.1f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_variables();
    place(vector3d(2.0f, 1.0f, 3.0f), r.facing);
    // The three parameters are written for each row, since clear_variables() empties the layer's
    // variables and not the parameters.
    params().set_int(h("move_dir_from_anim"), r.move_dir_from_anim);
    params().set_float(h("facing_input_dir_blend"), r.blend);
    params().set_int(h("allow_speed_override"), r.speed_override);
    // The marker -100 means the variable is left out altogether; writing a zero vector instead
    // would count as held and stop the travel rather than select the facing.
    if (r.movement_dir.x != none) set_vector(als_var::DESIRED_MOVEMENT_DIR, r.movement_dir);
    if (r.desired_speed != none) set_number(als_var::DESIRED_SPEED, r.desired_speed);
    ASSERT_NE(make(), nullptr);
    step(r.delta.x, r.delta.y, r.delta.z);
    frame(r.dt);
    expect_near(position(), v3_add(vector3d(2.0f, 1.0f, 3.0f), r.expected));
    // No desired forward is held, so the actor's own forward is the target and the facing must
    // come through unchanged.
    expect_near(forward(), r.facing);
    owner->reset_motion();
  }
}

TEST_F(input_orientation_test, TravelsTheMovementDirectionWhileTurningTowardTheDesiredForward) {
  params().set_float(h("turn_rate"), 90.0f);
  params().set_float(h("turn_accel_time"), 0.0f);
  set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(1.0f, 0.0f, 0.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  // Twelve frames at 9 degrees exceed the 90 degrees needed, so the turn has ended by the last
  // one.
  for (int k = 1; k <= 12; ++k) {
    step(0.0f, 0.0f, 0.1f);
    frame(0.1f);
    // The delta points along the actor's own forward, which swings round during the test, yet the
    // path stays on +x because only the delta's length is used.
    expect_near(position(), vector3d(0.1f * static_cast<float>(k), 0.0f, 0.0f));
    if (k == 1) {
      EXPECT_NEAR(forward().x, std::sin(9.0f * 0.01745329f), 1e-4f) << "9 degrees a frame";
    }
  }
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f), 2e-3f);  // the last step lands within the fast arc sine
  const motion_record* m = owner->get_motion_record();
  // The motion record is not reset between frames, so it has gathered twelve displacements of 0.1.
  EXPECT_NEAR(m->delta.m[3][0], 1.2f, 1e-3f) << "the travel is in the reported displacement";
}

TEST_F(input_orientation_test, ThePlaybackSpeedIsHeldWithinTheStatesLimitsAndRestoredOnLeaving) {
  const float unset = -1.0f;
  struct row {
    const char* what;
    float min, max;  // unset: no parameter (default 1)
    float speed;     // the layer's speed before the update
    float expected;
  };
  // In the last row the limits cross: 1.0 is below the minimum and is raised to 1.5, and the
  // maximum of 1.2 is not tested afterwards in that update.
  const row rows[] = {  // the parameters stay set from row to row: the defaults first
      {"the defaults hold it at 1", unset, unset, 1.7f, 1.0f},
      {"min 1.2 raises 1.0", 1.2f, 2.0f, 1.0f, 1.2f},
      {"max 0.8 lowers 1.0", 0.5f, 0.8f, 1.0f, 0.8f},
      {"within the limits it is left alone", 0.5f, 2.0f, 1.3f, 1.3f},
      {"the lower bound is tested first", 1.5f, 1.2f, 1.0f, 1.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.min != unset) params().set_float(h("min_playback_speed"), r.min);
    if (r.max != unset) params().set_float(h("max_playback_speed"), r.max);
    play();
    ASSERT_NE(make(), nullptr);
    // Set after the compensator is made and before the frame, so the change read back comes from
    // the update alone.
    base.set_anim_speed(r.speed);
    no_root_motion();
    frame();
    EXPECT_FLOAT_EQ(base.get_anim_speed(), r.expected);
    // Destroying the compensator runs its deactivate, which puts the speed back to 1 whatever the
    // row had left.
    destroy();
    EXPECT_FLOAT_EQ(base.get_anim_speed(), 1.0f) << "leaving the state restores normal speed";
    // Frees the layer so that the next row's play() begins on a new one.
    handle.release_layer(0);
  }
}

TEST_F(input_orientation_test, AVanishingStepKeepsTheTransformAndReportsNothing) {
  // The second value equals min_step itself; the code requires a step strictly greater than that,
  // so it must behave like zero.
  for (float dt : {0.0f, 1e-6f}) {
    SCOPED_TRACE(dt);
    clear_variables();
    place(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    owner->reset_motion();
    owner->reset_motion();
    set_vector(als_var::DESIRED_MOVEMENT_DIR, vector3d(1.0f, 0.0f, 0.0f));
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
    ASSERT_NE(make(), nullptr);
    const matrix4x4 before = *owner->world_po;
    step(0.0f, 0.0f, 0.1f);
    frame(dt);
    // Exact equality holds because the transform must not be written at all, not even with a
    // recomputed copy of itself.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(owner->world_po->m[r][c], before.m[r][c]) << r << c;
    EXPECT_FALSE(reported_motion());
    frame(0.1f);  // the next real frame moves as usual
    // The delta of 0.1 is spent along +x from a start at x = 1, whatever the turn does to the
    // facing in the same frame.
    EXPECT_NEAR(position().x, 1.1f, 1e-4f);
  }
}

}  // namespace
}  // namespace mocomp_test
