#include "physics/engine/constraints/phys_joints.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/constraints/phys_joint_test_rig.h"

namespace {

using phys_test::pose_at;

class PointJoint : public joint_test::JointRig {};

TEST_F(PointJoint, ARigidPointCorrectsHalfItsSeparationInTheSecondPass) {
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0.1f, 0, 0));
  rbc_point* joint = phys_pool_alloc_rbc_point(a, b, false);
  rbc_set_pivots(joint, vector4(0, 0, 0, 0), vector4(0, 0, 0, 0));
  rbc_point_build_rows(joint, context, 0.01f);
  ASSERT_EQ(count(context.point_row_head), 1);
  const solver_point_row* row = context.point_row_head;
  EXPECT_EQ(row->pulse, &joint->pulse[0]);
  EXPECT_EQ(row->s, 0.0f);
  EXPECT_EQ(row->e.x, 0.0f);
  // d = pA - pB = -0.1 along x; 0.5 * 0.1 / 0.01 = 5 back toward B.
  EXPECT_NEAR(row->bias.x, 5.0f, 1e-4);
  EXPECT_NEAR(row->bias.y, 0.0f, 1e-6);
}

TEST_F(PointJoint, ASoftPointIsASpringAndWithoutStiffnessOrDampingHoldsRigidly) {
  const struct {
    float k, c;
    float softness;  // 1 / (h c + h^2 k)
    float e_x;       // -d . s h k, d = -0.1 along x
    float bias_x;
  } cases[] = {
      {100.0f, 10.0f, 1.0f / 0.11f, 0.1f * (1.0f / 0.11f) * 0.01f * 100.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 0.0f, 5.0f},  // h c + h^2 k = 0: no softness to give
  };
  for (const auto& c : cases) {
    restart();
    rigid_body* a = body(pose_at(0, 0, 0));
    rigid_body* b = body(pose_at(0.1f, 0, 0));
    rbc_point* joint = phys_pool_alloc_rbc_point(a, b, false);
    rbc_set_pivots(joint, vector4(0, 0, 0, 0), vector4(0, 0, 0, 0));
    joint->soft = 1;
    joint->stiffness = c.k;
    joint->damping = c.c;
    rbc_point_build_rows(joint, context, 0.01f);
    ASSERT_EQ(count(context.point_row_head), 1) << c.k;
    const solver_point_row* row = context.point_row_head;
    EXPECT_NEAR(row->s, c.softness, 1e-3) << c.k;
    EXPECT_NEAR(row->e.x, c.e_x, 1e-4) << c.k;
    EXPECT_NEAR(row->bias.x, c.bias_x, 1e-4) << c.k;
    EXPECT_TRUE(std::isfinite(row->K_inv[0].x)) << c.k;
  }
}

TEST_F(PointJoint, PivotsAreTurnedByTheBodiesAndTheFirstBodyLeads) {
  // A turned 90 degrees about z: its pivot (1, 0, 0) points along +y.
  matrix4x4 turned = pose_at(0, 0, 0);
  turned.m[0][0] = 0, turned.m[0][1] = 1, turned.m[1][0] = -1, turned.m[1][1] = 0;
  rigid_body* a = body(turned);
  rigid_body* ground = phys_world_body();
  rbc_point* joint = phys_pool_alloc_rbc_point(a, ground, false);
  rbc_set_pivots(joint, vector4(1, 0, 0, 0), vector4(0, 1, 0, 0));
  rbc_point_build_rows(joint, context, 0.02f);
  ASSERT_EQ(count(context.point_row_head), 1);
  const solver_point_row* row = context.point_row_head;
  EXPECT_NEAR(row->rA.y, 1.0f, 1e-6);
  EXPECT_EQ(row->sbB, nullptr);  // the world is an immovable partner
  EXPECT_NEAR(row->rB.y, 1.0f, 1e-6);  // its world point
  EXPECT_NEAR(row->bias.y, 0.0f, 1e-6);  // the pivots meet

  // Held by the world first, no row can be built (the point row never
  // exchanges its bodies).
  rbc_point* reversed = phys_pool_alloc_rbc_point(ground, a, false);
  rbc_set_pivots(reversed, vector4(0, 1, 0, 0), vector4(1, 0, 0, 0));
  rbc_point_build_rows(reversed, context, 0.02f);
  EXPECT_EQ(count(context.point_row_head), 1);
}

TEST_F(PointJoint, ThePostSolveMeasuresTheStoredForceWhateverItsStamps) {
  rigid_body* a = body(pose_at(0, 0, 0));
  rbc_point* joint = phys_pool_alloc_rbc_point(a, phys_world_body(), false);
  joint->pulse[0] = {12, 3.0f};
  joint->pulse[1] = {phys_pulse_sum_none, 4.0f};
  joint->pulse[2] = {5, 0.0f};
  rbc_point_post_solve(joint, 0.05f);
  EXPECT_FLOAT_EQ(joint->force_squared, 25.0f);
}

// ---- the hinge ----

// Hinges have no creation operation: a test fills one in place.
rbc_hinge make_hinge(rigid_body* a, rigid_body* b) {
  rbc_hinge h{};
  h.a = a;
  h.b = b;
  h.pivot_a = vector4(0, 0, 0, 0);
  h.pivot_b = vector4(0, 0, 0, 0);
  h.axis_a = vector4(0, 0, 1, 0);  // about z
  h.axis_b = vector4(0, 0, 1, 0);
  h.perp1_a = vector4(1, 0, 0, 0);
  h.perp2_a = vector4(0, 1, 0, 0);
  h.limit_reference_a = vector4(1, 0, 0, 0);
  for (phys_pulse_sum* p : {&h.point_pulse[0], &h.point_pulse[1], &h.point_pulse[2], &h.friction_pulse,
                            &h.align_pulse[0], &h.align_pulse[1], &h.lower_pulse, &h.upper_pulse})
    *p = {phys_pulse_sum_none, 0.0f};
  return h;
}

vector4 in_plane(float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  return vector4(std::cos(a), std::sin(a), 0, 0);
}

class Hinge : public joint_test::JointRig {};

TEST_F(Hinge, LimitsBecomeActiveOnlyWithinTheMargin) {
  // Limit vectors on B at angles from A's reference about the hinge axis:
  // the lower limit's value (u x w1) . v must be at least -sin 2.5 degrees,
  // the upper's (u x w2) . v at most sin 2.5 degrees.
  const struct {
    const char* what;
    float lower_degrees, upper_degrees;
    uint32_t flags;
    uint32_t active;
  } cases[] = {
      {"both far", -30, 30, 0, 0},
      {"near the lower", -2, 30, 0, rbc_hinge_lower_active},
      {"past the upper", -30, -1, 0, rbc_hinge_upper_active},
      {"limits off", -1, 1, rbc_hinge_limits_off | rbc_hinge_lower_active, 0},
      {"nearer only, the upper nearer", -40, 20, rbc_hinge_nearer_only, rbc_hinge_upper_active},
      {"nearer only, the lower nearer", -10, 20, rbc_hinge_nearer_only, rbc_hinge_lower_active},
  };
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0, 0, 0));
  for (const auto& c : cases) {
    rbc_hinge h = make_hinge(a, b);
    h.lower_limit_b = in_plane(c.lower_degrees);
    h.upper_limit_b = in_plane(c.upper_degrees);
    h.flags = c.flags;
    rbc_hinge_pre_solve(&h, 0.05f);
    EXPECT_EQ(h.flags & (rbc_hinge_lower_active | rbc_hinge_upper_active), c.active) << c.what;
  }
  // The decision reads where the bodies will be, not where they are: B is
  // predicted 29 degrees on, so its lower limit at -30 comes within reach.
  rbc_hinge h = make_hinge(a, b);
  h.lower_limit_b = in_plane(-30);
  h.upper_limit_b = in_plane(60);
  phys_rotation_axis_cos_sin(b->predicted, vector4(0, 0, 1, 0), std::cos(0.5061455f), std::sin(0.5061455f));
  rbc_hinge_pre_solve(&h, 0.05f);
  EXPECT_EQ(h.flags & (rbc_hinge_lower_active | rbc_hinge_upper_active), rbc_hinge_lower_active);
}

TEST_F(Hinge, RowsArePointAlignmentFrictionAndTheActiveLimits) {
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0, 0, 0));
  const struct {
    const char* what;
    float friction;
    uint32_t active;
    int angular_rows;
  } cases[] = {
      {"no friction, no limit", 0.0f, 0, 2},
      {"friction below the floor", 1e-6f, 0, 2},
      {"friction", 3.0f, 0, 3},
      {"friction and the upper limit", 3.0f, rbc_hinge_upper_active, 4},
      {"both limits", 0.0f, rbc_hinge_lower_active | rbc_hinge_upper_active, 4},
  };
  for (const auto& c : cases) {
    context.point_row_head = context.point_row_tail = nullptr;
    context.angular_row_head = context.angular_row_tail = nullptr;
    rbc_hinge h = make_hinge(a, b);
    h.lower_limit_b = in_plane(-1);
    h.upper_limit_b = in_plane(1);
    h.friction_torque = c.friction;
    h.flags = c.active;
    rbc_hinge_build_rows(&h, context, 0.01f);
    EXPECT_EQ(count(context.point_row_head), 1) << c.what;
    EXPECT_EQ(count(context.angular_row_head), c.angular_rows) << c.what;
    const solver_angular_row* row = context.angular_row_head->next->next;
    if (c.friction > 1e-5f) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->pulse, &h.friction_pulse) << c.what;
      EXPECT_FLOAT_EQ(row->hi, c.friction * 0.01f) << c.what;
      EXPECT_FLOAT_EQ(row->lo, -c.friction * 0.01f) << c.what;
      row = row->next;
    }
    if (c.active & rbc_hinge_lower_active) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->pulse, &h.lower_pulse) << c.what;
      EXPECT_NEAR(row->axis.z, -1.0f, 1e-6) << c.what;
      EXPECT_EQ(row->hi, 0.0f);
      row = row->next;
    }
    if (c.active & rbc_hinge_upper_active) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->pulse, &h.upper_pulse) << c.what;
      EXPECT_NEAR(row->axis.z, 1.0f, 1e-6) << c.what;
      // One degree inside the upper limit: slack, so it only stops an
      // approach faster than closing the gap within h.
      EXPECT_NEAR(row->e, std::sin(1.0f * 3.14159265f / 180.0f) / 0.01f, 1e-2) << c.what;
      EXPECT_EQ(row->bias, 0.0f);
    }
  }
}

TEST_F(Hinge, AlignmentRowsMeasureTheTiltOfTheAxes) {
  // B's hinge axis tilted by 0.1 rad toward x: the row about A's second
  // perpendicular (y) sees it, the one about x does not.
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0, 0, 0));
  rbc_hinge h = make_hinge(a, b);
  h.axis_b = vector4(std::sin(0.1f), 0, std::cos(0.1f), 0);
  h.flags = rbc_hinge_limits_off;
  rbc_hinge_build_rows(&h, context, 0.01f);
  ASSERT_EQ(count(context.angular_row_head), 2);
  const solver_angular_row* about_x = context.angular_row_head;
  const solver_angular_row* about_y = about_x->next;
  EXPECT_NEAR(solver_angular_row_error(about_x), 0.0f, 1e-6);
  EXPECT_NEAR(std::fabs(solver_angular_row_error(about_y)), std::sin(0.1f), 1e-5);
  EXPECT_NE(about_y->bias, 0.0f);
}

}  // namespace
