/*
 * Builds an actuator's rows directly on the rig's context and reads them back, so stored impulses,
 * limits and turning rates are compared with hand-worked numbers before any solve. Bodies start at
 * rest, which leaves misalignment and the drive's target rate as the sources of each row's wanted
 * speed. Rows are found by walking the context's angular list, so the tests also depend on the
 * order in which they were added.
 */
#include "physics/engine/constraints/phys_actuator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/constraints/phys_joint_test_rig.h"

namespace {

using phys_test::pose_at;

// The rotation rows of a turn by angle about a unit axis (row vectors).
matrix4x4 turned(const vector4& axis, float angle) {
  matrix4x4 m;
  phys_rotation_axis_cos_sin(m, axis, std::cos(angle), std::sin(angle));
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

class Actuator : public joint_test::JointRig {
 protected:
  // Both bodies join the island and the drive starts at the identity, so pose_b alone is the
  // starting misalignment.
  rbc_angular_actuator* actuator(const matrix4x4& pose_b, float max_torque) {
    a = body(pose_at(0, 0, 0));
    b = body(pose_b);
    rbc_angular_actuator* c = phys_pool_alloc_rbc_angular_actuator(a, b, false);
    c->init(max_torque, pose_at(0, 0, 0));
    return c;
  }
  rigid_body* a = nullptr;
  rigid_body* b = nullptr;
};

TEST_F(Actuator, StoredImpulsesFadeEveryIslandSubStepEvenWhenDisabled) {
  rbc_angular_actuator* c = actuator(pose_at(0, 0, 0), 10.0f);
  c->enabled = 0;
  // Stamp 4 is arbitrary but must survive: the fade scales the impulse alone, 10 to 9 to 8.1 over
  // two builds.
  for (phys_pulse_sum& p : c->pulse) p = {4, 10.0f};
  rbc_angular_actuator_build_rows(c, context, 0.01f);
  EXPECT_EQ(count(context.angular_row_head), 0);
  EXPECT_FLOAT_EQ(c->pulse[0].impulse, 9.0f);
  rbc_angular_actuator_build_rows(c, context, 0.01f);
  EXPECT_FLOAT_EQ(c->pulse[2].impulse, 8.1f);
  EXPECT_EQ(c->pulse[1].stamp, 4u);
}

TEST_F(Actuator, EachRowSeesTheMisalignmentOfOneAxisPair) {
  const float h = 0.01f, theta = 0.02f;
  const struct {
    const char* what;
    matrix4x4 pose_b;
    float max_torque;
    float error[3];
  } cases[] = {
      {"aligned", pose_at(0, 0, 0), 5.0f, {0, 0, 0}},
      // Turned by theta about the drive's y axis (t1): row 1 alone sees it.
      {"turned about t1", turned(vector4(0, 1, 0, 0), theta), 5.0f, {-theta, 0, 0}},
      {"without torque", turned(vector4(0, 1, 0, 0), theta), 0.0f, {-theta, 0, 0}},
  };
  for (const auto& c : cases) {
    // The restart destroys the world, so no body or actuator pointer may be carried from one case
    // to the next.
    restart();
    rbc_angular_actuator* act = actuator(c.pose_b, c.max_torque);
    rbc_angular_actuator_build_rows(act, context, h);
    ASSERT_EQ(count(context.angular_row_head), 3) << c.what;
    const solver_angular_row* row = context.angular_row_head;
    for (int i = 0; i < 3; ++i, row = row->next) {
      EXPECT_EQ(row->pulse, &act->pulse[i]) << c.what << i;
      EXPECT_NEAR(solver_angular_row_error(row), c.error[i], 1e-4) << c.what << i;
      // Turned by 0.02 with h = 0.01, the row asks for 2 rad/s, which closes the gap within one
      // sub-step.
      EXPECT_NEAR(row->e, -c.error[i] / h, 1e-2) << c.what << i;  // no drive rate
      // The limit is an impulse: torque 5 over 0.01 gives 0.05. With torque 0 all three rows still
      // exist but can apply nothing.
      EXPECT_FLOAT_EQ(row->hi, c.max_torque * h) << c.what << i;
      EXPECT_FLOAT_EQ(row->lo, -c.max_torque * h) << c.what << i;
      EXPECT_EQ(row->bias, 0.0f);
    }
  }
}

TEST_F(Actuator, TheDriveRateIsFollowedAndTheDriveTurnsOn) {
  rbc_angular_actuator* act = actuator(pose_at(0, 0, 0), 5.0f);
  act->target_angular_velocity = vector4(2, 0, 0, 0);  // about A's x
  rbc_angular_actuator_build_rows(act, context, 0.01f);
  // Row 3 is measured about t0 = x: B should turn at 2 rad/s relative to A.
  const solver_angular_row* row3 = context.angular_row_head->next->next;
  // Negative because the row's speed is counted as the first body's minus the second's.
  EXPECT_NEAR(row3->e, -2.0f, 1e-5);
  EXPECT_NEAR(context.angular_row_head->e, 0.0f, 1e-5);

  rbc_angular_actuator_advance_target(act, 0.01f);
  // 0.02 rad about x: y turns toward z.
  EXPECT_NEAR(act->drive.m[1][1], std::cos(0.02f), 1e-6);
  EXPECT_NEAR(std::fabs(act->drive.m[1][2]), std::sin(0.02f), 1e-6);
  EXPECT_NEAR(act->drive.m[0][0], 1.0f, 1e-6);
}

}  // namespace
