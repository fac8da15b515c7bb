// The rig the motion compensators' tests stand on: what it injects must be
// what a compensator reads back through the logic system's machine, the
// controller and the owner's events.
#include "anim/mocomp/mocomp_rig_test_support.h"

#include "anim/jobs/pose_handover.h"
#include "entity/events/event_callback.h"

namespace mocomp_test {
namespace {

class rig_test : public rig {};

TEST_F(rig_test, AnimationTimeLengthAndSignalsReachTheMachine) {
  // The duration is set before add_signal, which divides by it to find the signal's frame.
  anim.duration = 2.0f;
  anim.loops = true;
  add_signal("MOVE_END", 1.5f);
  play();
  set_time(0.5f);
  EXPECT_NEAR(anim_time(), 0.5f, 1e-5f);
  EXPECT_NEAR(base.get_anim_length(), 2.0f, 1e-6f);
  bool found = false;
  EXPECT_NEAR(base.get_time_to_event(h("MOVE_END"), &found, false, nullptr), 1.0f, 1e-4f);
  EXPECT_TRUE(found);
  // A signal the animation does not have is answered with a negative time.
  EXPECT_LT(base.get_time_to_event(h("ROTATE_END"), nullptr, false, nullptr), 0.0f);
  set_time(1.75f);  // past the signal: the looping animation meets it again next cycle
  // 0.25 s to the end of this cycle plus 1.5 s into the next.
  EXPECT_NEAR(base.get_time_to_event(h("MOVE_END"), nullptr, false, nullptr), 1.75f, 1e-4f);
}

TEST_F(rig_test, RootDeltaTurnsAndStepsTheOwnerAsTheAnimationWould) {
  place(vector3d(5.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  matrix4x4 turn;
  // Faces +x and steps 0.5 along z, both in the owner's local frame.
  turn.set_from_facing_up(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.5f));
  root_delta(turn);
  matrix4x4 back;
  als_root_motion_delta(&handle, back);
  // The rig stores the delta as a quaternion and a translation, so the matrix read back is rebuilt
  // and matches only within rounding.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.m[r][c], turn.m[r][c], 1e-5f) << r << "," << c;
  // The class has to be named before make, which builds from the state's hash.
  use_class(als::use_anim_only::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  frame();
  // The step follows the facing from before the turn, so it lands on world z although the owner
  // then faces +x.
  expect_near(position(), vector3d(5.0f, 0.0f, 0.5f));
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
}

TEST_F(rig_test, RaisedSignalsAreCountedOnTheOwnerAndVariablesReadBack) {
  event_callback_ref ref;
  ref.add(owner->handle, event_id::MOVE_BEGIN, event_count_callback, 0);
  raise(event_id::MOVE_BEGIN);
  raise(event_id::MOVE_BEGIN);
  EXPECT_EQ(ref.count, 2u);
  // Unregistered while both the local ref and the owner still exist.
  ref.remove(owner->handle, event_id::MOVE_BEGIN);

  params().set_int(h("use_movement_window"), 1);
  // The default of 0 differs from the stored 1, so a parameter that was not found would show.
  EXPECT_EQ(base.get_int_param_or_default(h("use_movement_window"), 0, nullptr), 1);
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(base.is_variable_set(als_var::DESIRED_FORWARD_VECTOR));
  expect_near(base.vector_variable(als_var::DESIRED_FORWARD_VECTOR), vector3d(1.0f, 0.0f, 0.0f));
  set_number(als_var::DESIRED_SPEED, 3.0f);
  EXPECT_FLOAT_EQ(base.number_variable(als_var::DESIRED_SPEED), 3.0f);
}

}  // namespace
}  // namespace mocomp_test
