#include "physics/engine/constraints/phys_ragdoll_joint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/anim_graphs/ragdoll_stairs_scene.h"
#include "physics/engine/constraints/phys_joint_test_rig.h"
#include "physics/engine/phys_test_world.h"

namespace {

using phys_test::pose_at;

constexpr float deg = 3.14159265f / 180.0f;

vector4 unit(float x, float y, float z) { return vector4_normalize3(vector4(x, y, z, 0)); }

// A pose whose rows are the axes turned by angle about the unit axis.
matrix4x4 turned_pose(const vector4& axis, float angle, float x = 0, float y = 0, float z = 0) {
  matrix4x4 m;
  phys_rotation_axis_cos_sin(m, axis, std::cos(angle), std::sin(angle));
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

void expect_vec(const vector4& v, float x, float y, float z, float tol, const char* what) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

class RagdollJoint : public joint_test::JointRig {
 protected:
  rbc_ragdoll* joint(rigid_body* a, rigid_body* b) {
    rbc_ragdoll* c = phys_pool_alloc_rbc_ragdoll(a, b, false);
    rbc_set_pivots(c, vector4(0, 0, 0, 0), vector4(0, 0, 0, 0));
    return c;
  }
  // A cone joint: twist reference and axis along y, cone of the angle about
  // A's y axis, twist range [lo, hi] about the axis (zero vector x).
  rbc_ragdoll* cone_joint(rigid_body* a, rigid_body* b, float cone, float lo, float hi) {
    rbc_ragdoll* c = joint(a, b);
    rbc_ragdoll_set_twist_range(c, vector4(0, 1, 0, 0), vector4(0, 1, 0, 0), vector4(1, 0, 0, 0),
                                vector4(1, 0, 0, 0), lo, hi);
    rbc_ragdoll_add_cone_limit(c, vector4(0, 1, 0, 0), cone);
    return c;
  }
};

TEST_F(RagdollJoint, ConeLimitsKeepTheirAngleAndAnInnerCosine2Point5DegreesInside) {
  const struct {
    float degrees;
    float cos_inner;
  } cases[] = {{2.0f, 1.0f}, {2.5f, 1.0f}, {30.0f, 0.887011f}, {90.0f, std::cos(87.5f * deg)}};
  for (const auto& c : cases) {
    restart();
    rbc_ragdoll* j = joint(body(pose_at(0, 0, 0)), body(pose_at(0, 1, 0)));
    rbc_ragdoll_add_cone_limit(j, vector4(0, 3, 4, 0), c.degrees * deg);
    ASSERT_EQ(j->cone_count, 1u) << c.degrees;
    expect_vec(rbc_ragdoll_cone_axis(j, 0), 0, 0.6f, 0.8f, 1e-6f, "unit axis");
    EXPECT_NEAR(j->cone_limits[0][rbc_ragdoll_cone_cos], std::cos(c.degrees * deg), 1e-6) << c.degrees;
    EXPECT_NEAR(j->cone_limits[0][rbc_ragdoll_cone_sin], std::sin(c.degrees * deg), 1e-6) << c.degrees;
    EXPECT_NEAR(j->cone_limits[0][rbc_ragdoll_cone_cos_inner], c.cos_inner, 1e-6) << c.degrees;
  }
  // A third cone has no room.
  rbc_ragdoll* j = joint(body(pose_at(0, 0, 0)), body(pose_at(0, 1, 0)));
  for (int i = 0; i < 3; ++i) rbc_ragdoll_add_cone_limit(j, vector4(1, 0, 0, 0), float(i + 1) * 0.1f);
  EXPECT_EQ(j->cone_count, 2u);
  EXPECT_NEAR(j->cone_limits[1][rbc_ragdoll_cone_cos], std::cos(0.2f), 1e-6);
}

TEST_F(RagdollJoint, TheRangesTurnTheLimitVectorAboutTheAxisAndTheHingeAddsPerpendicularAxes) {
  rbc_ragdoll* hinge = joint(body(pose_at(0, 0, 0)), body(pose_at(0, 1, 0)));
  rbc_ragdoll_set_hinge_range(hinge, vector4(0, 0, 2, 0), vector4(0, 0, 3, 0), vector4(5, 0, 0, 0),
                              vector4(2, 0, 0, 0), -30.0f * deg, 45.0f * deg);
  EXPECT_EQ(hinge->flags, rbc_ragdoll_axis_lock);
  expect_vec(hinge->twist_reference, 0, 0, 1, 1e-6f, "reference");
  expect_vec(hinge->twist_axis, 0, 0, 1, 1e-6f, "axis");
  expect_vec(hinge->twist_zero, 1, 0, 0, 1e-6f, "zero");
  expect_vec(hinge->twist_lower, std::cos(30 * deg), -std::sin(30 * deg), 0, 1e-5f, "lower");
  expect_vec(hinge->twist_upper, std::cos(45 * deg), std::sin(45 * deg), 0, 1e-5f, "upper");
  EXPECT_NEAR(phys_v_dot(hinge->perp1, hinge->twist_reference), 0.0f, 1e-6);
  EXPECT_NEAR(phys_v_dot(hinge->perp2, hinge->twist_reference), 0.0f, 1e-6);
  EXPECT_NEAR(phys_v_dot(hinge->perp1, hinge->perp2), 0.0f, 1e-6);
  EXPECT_NEAR(phys_v_length_squared(hinge->perp1), 1.0f, 1e-5);
  EXPECT_NEAR(phys_v_length_squared(hinge->perp2), 1.0f, 1e-5);

  rbc_ragdoll* twist = joint(body(pose_at(0, 0, 0)), body(pose_at(0, 1, 0)));
  // A pooled joint may hold an earlier joint's axes: the twist range leaves
  // them as they are (only the axis lock reads them).
  twist->perp1 = vector4(7, 7, 7, 0);
  rbc_ragdoll_set_twist_range(twist, vector4(0, 0, 2, 0), vector4(0, 0, 3, 0), vector4(5, 0, 0, 0),
                              vector4(2, 0, 0, 0), -30.0f * deg, 45.0f * deg);
  EXPECT_EQ(twist->flags, rbc_ragdoll_cones);
  expect_vec(twist->twist_upper, std::cos(45 * deg), std::sin(45 * deg), 0, 1e-5f, "twist upper");
  expect_vec(twist->perp1, 7, 7, 7, 0.0f, "no axis lock: the axes are not written");

  for (const auto& [f, on] : {std::pair{2.0f, true}, {0.0f, false}, {-1.0f, false}}) {
    rbc_ragdoll_set_friction(twist, f);
    EXPECT_EQ(twist->friction, f);
    EXPECT_EQ((twist->flags & rbc_ragdoll_friction_on) != 0, on) << f;
    EXPECT_NE(twist->flags & rbc_ragdoll_cones, 0u) << "the other bits stay";
  }
}

TEST(RotationBetweenVectors, TurnsTheFirstDirectionOntoTheSecondAndParallelOnesNotAtAll) {
  matrix4x4 R;
  rotation_between_vectors(R, vector4(1, 0, 0, 0), vector4(1, 0.001f, 0, 0));  // |c|^2 = 1e-6
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(R.m[i][j], i == j ? 1.0f : 0.0f);

  const struct {
    vector4 a, b;
  } cases[] = {{unit(1, 0, 0), unit(0, 1, 0)},
               {unit(0, 1, 0), unit(1, 0, 0)},
               {unit(1, 2, 3), unit(-2, 0.5f, 1)},
               {unit(0, 0, 1), unit(0.3f, 0, -1)}};  // more than 90 degrees apart
  for (const auto& c : cases) {
    rotation_between_vectors(R, c.a, c.b);
    const vector4 turned = phys_v_to_world(R, c.a);
    expect_vec(turned, c.b.x, c.b.y, c.b.z, 1e-5f, "a . R = b");
    // A vector along a x b is left alone.
    const vector4 n = vector4_normalize3(phys_v_cross(c.a, c.b));
    const vector4 kept = phys_v_to_world(R, n);
    expect_vec(kept, n.x, n.y, n.z, 1e-5f, "the axis stays");
  }
}

TEST_F(RagdollJoint, TheConeBitComesOn2Point5DegreesInsideTheConeAndTheForcedBitSetsEveryLimit) {
  const struct {
    float swing_degrees;
    bool active;
  } cases[] = {{0.0f, false}, {20.0f, false}, {27.3f, false}, {27.7f, true}, {40.0f, true}};
  for (const auto& c : cases) {
    restart();
    rigid_body* a = body(pose_at(0, 0, 0));
    rigid_body* b = body(turned_pose(unit(0, 0, 1), c.swing_degrees * deg, 0, 1, 0));
    rbc_ragdoll* j = cone_joint(a, b, 30.0f * deg, -1.0f, 1.0f);
    rbc_ragdoll_pre_solve(j, 0.01f);
    EXPECT_EQ((j->flags & rbc_ragdoll_cone0_active) != 0, c.active) << c.swing_degrees;
    // The swing alone never comes near the twist limits of +-1 radian.
    EXPECT_EQ(j->flags & (rbc_ragdoll_lower_active | rbc_ragdoll_upper_active), 0u) << c.swing_degrees;
  }

  // The prediction decides, not the current pose.
  restart();
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0, 1, 0));
  b->predicted = turned_pose(unit(1, 0, 0), 35.0f * deg, 0, 1, 0);
  rbc_ragdoll* j = cone_joint(a, b, 30.0f * deg, -1.0f, 1.0f);
  rbc_ragdoll_pre_solve(j, 0.01f);
  EXPECT_NE(j->flags & rbc_ragdoll_cone0_active, 0u);

  // Forced: both twist bits and one bit per cone, whatever the pose.
  j->flags |= rbc_ragdoll_all_limits;
  b->predicted = b->pose;
  rbc_ragdoll_add_cone_limit(j, vector4(1, 0, 0, 0), 1.0f);
  rbc_ragdoll_pre_solve(j, 0.01f);
  EXPECT_EQ(j->flags & 0x33u, 0x33u);
}

TEST_F(RagdollJoint, TwistBitsComeOnWithin2Point5DegreesOfTheirLimitAfterTheSwingIsTakenOut) {
  // Limit vectors at -20 and +40 degrees from B's zero vector about the
  // axis: B may twist from -40 to +20 degrees relative to A. B is twisted by
  // t, then swung 25 degrees about z (a swing that must not count as twist).
  const struct {
    float twist_degrees;
    bool lower, upper;
  } cases[] = {{0.0f, false, false},  {17.0f, false, false},  {18.0f, true, false},
               {30.0f, true, false},  {-37.0f, false, false}, {-38.0f, false, true},
               {-60.0f, false, true}};
  for (const auto& c : cases) {
    restart();
    rigid_body* a = body(pose_at(0, 0, 0));
    matrix4x4 pose = turned_pose(unit(0, 1, 0), c.twist_degrees * deg);
    phys_turn_rows(pose, turned_pose(unit(0, 0, 1), 25.0f * deg));
    pose.m[3][1] = 1.0f;
    rigid_body* b = body(pose);
    rbc_ragdoll* j = cone_joint(a, b, 60.0f * deg, -20.0f * deg, 40.0f * deg);
    rbc_ragdoll_pre_solve(j, 0.01f);
    EXPECT_EQ((j->flags & rbc_ragdoll_lower_active) != 0, c.lower) << c.twist_degrees;
    EXPECT_EQ((j->flags & rbc_ragdoll_upper_active) != 0, c.upper) << c.twist_degrees;
  }
}

TEST_F(RagdollJoint, RowsFollowTheFlags) {
  // Forced limits with B's twist axis exactly along the cone axis: the ball,
  // both twist rows and no cone row (no swing direction to push along).
  rigid_body* a = body(pose_at(0, 0, 0));
  rigid_body* b = body(pose_at(0, 1, 0));
  rbc_ragdoll* j = cone_joint(a, b, 30.0f * deg, -0.5f, 0.5f);
  j->flags |= rbc_ragdoll_all_limits;
  rbc_ragdoll_pre_solve(j, 0.01f);
  rbc_ragdoll_build_rows(j, context, 0.01f);
  EXPECT_EQ(count(context.point_row_head), 1);
  ASSERT_EQ(count(context.angular_row_head), 2);
  EXPECT_EQ(context.angular_row_head->pulse, &j->pulse[rbc_ragdoll_pulse_lower]);
  EXPECT_EQ(context.angular_row_head->next->pulse, &j->pulse[rbc_ragdoll_pulse_upper]);

  // Swung 40 degrees: the cone row pushes the swing back (impulses <= 0)
  // about the axis of the swing.
  restart();
  a = body(pose_at(0, 0, 0));
  b = body(turned_pose(unit(0, 0, 1), 40.0f * deg, 0, 1, 0));
  j = cone_joint(a, b, 30.0f * deg, -1.0f, 1.0f);
  rbc_ragdoll_pre_solve(j, 0.01f);
  rbc_ragdoll_build_rows(j, context, 0.01f);
  ASSERT_EQ(count(context.angular_row_head), 1);
  const solver_angular_row* cone = context.angular_row_head;
  EXPECT_EQ(cone->pulse, &j->pulse[rbc_ragdoll_pulse_cone]);
  EXPECT_EQ(cone->hi, 0.0f);
  EXPECT_EQ(cone->lo, -solver_row_unbounded);
  expect_vec(cone->a, -std::sin(30 * deg), std::cos(30 * deg), 0, 1e-5f, "the rim direction");
  EXPECT_NEAR(std::fabs(cone->axis.z), 1.0f, 1e-5);
  EXPECT_NE(cone->bias + cone->e, 0.0f) << "10 degrees past the rim is corrected";

  // Cone rows off: the bit is decided but no row is built.
  restart();
  a = body(pose_at(0, 0, 0));
  b = body(turned_pose(unit(0, 0, 1), 40.0f * deg, 0, 1, 0));
  j = cone_joint(a, b, 30.0f * deg, -1.0f, 1.0f);
  j->flags |= rbc_ragdoll_cone_rows_off;
  rbc_ragdoll_pre_solve(j, 0.01f);
  rbc_ragdoll_build_rows(j, context, 0.01f);
  EXPECT_NE(j->flags & rbc_ragdoll_cone0_active, 0u);
  EXPECT_EQ(count(context.angular_row_head), 0);

  // A hinge: two alignment rows (and no cone rows: the hinge has none).
  restart();
  a = body(pose_at(0, 0, 0));
  b = body(pose_at(0, 1, 0));
  j = joint(a, b);
  rbc_ragdoll_set_hinge_range(j, vector4(0, 0, 1, 0), vector4(0, 0, 1, 0), vector4(1, 0, 0, 0),
                              vector4(1, 0, 0, 0), -1.0f, 1.0f);
  rbc_ragdoll_pre_solve(j, 0.01f);
  rbc_ragdoll_build_rows(j, context, 0.01f);
  EXPECT_EQ(count(context.angular_row_head), 2);
  EXPECT_EQ(context.angular_row_head->pulse, &j->pulse[rbc_ragdoll_pulse_axis_lock]);
}

TEST_F(RagdollJoint, FrictionIsCappedDryOrSoftViscousAboutTheRelativeSpin) {
  const struct {
    const char* what;
    bool viscous;
    vector4 spin_b;
    float lo, hi, s;
    vector4 axis;
  } cases[] = {
      {"dry", false, vector4(0, 0, 3, 0), -0.02f, 0.02f, 0.0f, vector4(0, 0, 1, 0)},
      {"viscous", true, vector4(0, 0, 3, 0), -solver_row_unbounded, solver_row_unbounded, 50.0f,
       vector4(0, 0, 1, 0)},
      // No relative spin to oppose: about B's twist axis (y).
      {"still", false, vector4(0, 0, 5e-5f, 0), -0.02f, 0.02f, 0.0f, vector4(0, 1, 0, 0)},
  };
  for (const auto& c : cases) {
    restart();
    rigid_body* a = body(pose_at(0, 0, 0));
    rigid_body* b = body(pose_at(0, 1, 0));
    a->angular_velocity = vector4(0, 0, 0, 0);
    b->angular_velocity = c.spin_b;
    rbc_ragdoll* j = joint(a, b);
    rbc_ragdoll_set_twist_range(j, vector4(0, 1, 0, 0), vector4(0, 1, 0, 0), vector4(1, 0, 0, 0),
                                vector4(1, 0, 0, 0), -1.0f, 1.0f);
    j->flags &= ~rbc_ragdoll_cones;  // friction alone
    rbc_ragdoll_set_friction(j, 2.0f);
    if (c.viscous) j->flags |= rbc_ragdoll_viscous;
    rbc_ragdoll_pre_solve(j, 0.01f);
    rbc_ragdoll_build_rows(j, context, 0.01f);
    ASSERT_EQ(count(context.angular_row_head), 1) << c.what;
    const solver_angular_row* row = context.angular_row_head;
    EXPECT_EQ(row->pulse, &j->pulse[rbc_ragdoll_pulse_friction]) << c.what;
    EXPECT_NEAR(row->lo, c.lo, 1e-6) << c.what;
    EXPECT_NEAR(row->hi, c.hi, 1e-6) << c.what;
    EXPECT_NEAR(row->s, c.s, 1e-3) << c.what;
    EXPECT_EQ(row->e, 0.0f) << c.what;
    EXPECT_EQ(row->bias, 0.0f) << c.what;
    expect_vec(row->axis, c.axis.x, c.axis.y, c.axis.z, 1e-6f, c.what);
    // The denominator carries the softness: two unit bodies give 2 + s.
    EXPECT_NEAR(row->K, 2.0f + c.s, 1e-3) << c.what;
  }
}

// ---- through the frame step ----

constexpr float frame = 1.0f / 60.0f;

// The limit measures are the stairs scene's (tools/fixtures).

TEST(RagdollJointScene, ASpunLimbStaysInItsConeAndTwistRangeAndOnItsPivot) {
  // A heavy free "torso" and a light "limb" hung from it by a 45-degree cone
  // and limit vectors at -30 and +20 degrees (the limb twists from -20 to
  // +30 degrees), no gravity; the limb is kicked hard about a swing axis and
  // about its own axis.
  const struct {
    vector4 spin;
  } kicks[] = {{vector4(12, 0, 0, 0)}, {vector4(0, 15, 0, 0)}, {vector4(0, -15, 0, 0)}, {vector4(6, 9, -8, 0)}};
  for (const auto& kick : kicks) {
    phys_test::scoped_world world;
    rigid_body* torso = phys_pool_alloc_rigid_body(false);
    torso->init(3.0f, vector4(0.3f, 0.3f, 0.3f, 0), pose_at(0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0, 0);
    rigid_body* limb = phys_pool_alloc_rigid_body(false);
    limb->init(0.5f, vector4(0.02f, 0.005f, 0.02f, 0), pose_at(0, -0.5f, 0), vector4(0, 0, 0, 0), kick.spin, 0, 0);
    torso->gravity_scale = limb->gravity_scale = 0.0f;
    torso->flags |= rigid_body_never_rests;
    limb->flags |= rigid_body_never_rests;
    rbc_ragdoll* j = phys_pool_alloc_rbc_ragdoll(torso, limb, false);
    rbc_set_pivots(j, vector4(0, -0.25f, 0, 0), vector4(0, 0.25f, 0, 0));
    // Everything hangs along -y.
    rbc_ragdoll_set_twist_range(j, vector4(0, -1, 0, 0), vector4(0, -1, 0, 0), vector4(1, 0, 0, 0),
                                vector4(1, 0, 0, 0), -30.0f * deg, 20.0f * deg);
    rbc_ragdoll_add_cone_limit(j, vector4(0, -1, 0, 0), 45.0f * deg);
    float widest = 0, lowest = 0, highest = 0, gap = 0;
    for (int i = 0; i < 120; ++i) {
      phys_world_step(frame);
      widest = std::max(widest, ragdoll_joint_swing_degrees(j));
      lowest = std::min(lowest, ragdoll_joint_twist_degrees(j));
      highest = std::max(highest, ragdoll_joint_twist_degrees(j));
      gap = std::max(gap, ragdoll_joint_pivot_gap(j));
    }
    const float tolerance = 4.0f;  // degrees past a limit while a kick is caught
    EXPECT_LT(widest, 45.0f + tolerance) << kick.spin.x << kick.spin.y << kick.spin.z;
    EXPECT_GT(lowest, -20.0f - tolerance) << kick.spin.y;
    EXPECT_LT(highest, 30.0f + tolerance) << kick.spin.y;
    EXPECT_LT(gap, 0.02f);
    // The kicks that can reach a limit do (a spin about +y twists about the
    // hanging axis -y the negative way).
    if (kick.spin.x != 0) {
      EXPECT_GT(widest, 40.0f);
    }
    if (kick.spin.y > 0) {
      EXPECT_LT(lowest, -15.0f);
    }
    if (kick.spin.y < 0 && kick.spin.x == 0) {
      EXPECT_GT(highest, 25.0f);
    }
  }
}

TEST(RagdollJointScene, AHingeLimbTurnsOnlyAboutItsAxisWithinItsRange) {
  phys_test::scoped_world world;
  rigid_body* thigh = phys_pool_alloc_rigid_body(false);
  thigh->init(3.0f, vector4(0.3f, 0.3f, 0.3f, 0), pose_at(0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0, 0);
  rigid_body* calf = phys_pool_alloc_rigid_body(false);
  calf->init(0.5f, vector4(0.02f, 0.005f, 0.02f, 0), pose_at(0, -0.5f, 0), vector4(0, 0, 0, 0),
             vector4(4, 3, -9, 0), 0, 0);
  thigh->gravity_scale = calf->gravity_scale = 0.0f;
  thigh->flags |= rigid_body_never_rests;
  calf->flags |= rigid_body_never_rests;
  rbc_ragdoll* j = phys_pool_alloc_rbc_ragdoll(thigh, calf, false);
  rbc_set_pivots(j, vector4(0, -0.25f, 0, 0), vector4(0, 0.25f, 0, 0));
  // A knee about z; the zero vector hangs down; limit vectors at -5 and 100
  // degrees let it bend from -100 to +5 degrees.
  rbc_ragdoll_set_hinge_range(j, vector4(0, 0, 1, 0), vector4(0, 0, 1, 0), vector4(0, -1, 0, 0),
                              vector4(0, -1, 0, 0), -5.0f * deg, 100.0f * deg);
  float off_axis = 1, lowest = 0, highest = 0;
  for (int i = 0; i < 120; ++i) {
    phys_world_step(frame);
    const vector4 ra = phys_v_to_world(thigh->pose, j->twist_reference);
    const vector4 wb = phys_v_to_world(calf->pose, j->twist_axis);
    off_axis = std::min(off_axis, phys_v_dot(ra, wb));
    const vector4 u = phys_v_to_world(thigh->pose, j->twist_zero);
    const vector4 v = phys_v_to_world(calf->pose, vector4(0, -1, 0, 0));
    const float bend = std::atan2(phys_v_dot(phys_v_cross(u, v), wb), phys_v_dot(u, v)) / deg;
    lowest = std::min(lowest, bend);
    highest = std::max(highest, bend);
  }
  EXPECT_GT(off_axis, std::cos(2.0f * deg));
  EXPECT_LT(lowest, -90.0f);
  EXPECT_GT(lowest, -104.0f);
  EXPECT_LT(highest, 9.0f);
}

}  // namespace
