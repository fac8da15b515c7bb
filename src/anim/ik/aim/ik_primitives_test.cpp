// The aim IK's primitives over the generated biped: the rotation sense,
// aiming a bone, pointing a limb, bounded turns, joint limits and the twist
// correction of an arm bone; an absent bone (a negative index, which the
// conglomerate reads as itself) is never turned.
#include "anim/ik/aim/ik_primitives.h"

#include "anim/ik/aim/aim_ik_test_support.h"

#include <cstring>
#include <string>

namespace {

using namespace aim_ik_test;

class ik_primitives : public rig_fixture {};

TEST(ik_rotation, TheRotationSenseOfEveryForm) {
  // rotate(v, k, a) = v cos a + (v x k) sin a + k (k.v)(1 - cos a): +x about
  // +y by a quarter turn goes to +z.
  expect_near(vector3d_rotate_about_axis(vector3d(1, 0, 0), vector3d(0, 2, 0), 90 * degrees), vector3d(0, 0, 1));
  // The quaternion's matrix turns row vectors the same way.
  matrix4x4 r;
  quaternion_wxyz_to_matrix(r, quaternion_from_axis_angle(vector3d(0, 1, 0), 90 * degrees));
  expect_near(po_transform_direction(r, vector3d(1, 0, 0)), vector3d(0, 0, 1));
  const quaternion_wxyz q = quaternion_from_axis_angle(vector3d(0, 0, 1), 60 * degrees);
  EXPECT_NEAR(q.w, std::cos(30 * degrees), 1e-5f);
  EXPECT_NEAR(q.z, std::sin(30 * degrees), 1e-5f);
  // The shortest arc's matrix carries a onto b.
  const struct {
    vector3d a, b;
  } arcs[] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 2, 0}, {1, 1, 0}}, {{0.3f, -0.2f, 0.9f}, {-0.5f, 0.4f, 0.1f}}};
  for (const auto& arc : arcs) {
    quaternion_wxyz s;
    ASSERT_TRUE(shortest_arc_quaternion(arc.a, arc.b, s));
    quaternion_wxyz_to_matrix(r, s);
    expect_near(po_transform_direction(r, unit(arc.a)), unit(arc.b));
  }
  quaternion_wxyz same{9, 9, 9, 9};
  EXPECT_FALSE(shortest_arc_quaternion(vector3d(0, 1, 0), vector3d(0, 3, 0), same));
  EXPECT_EQ(same.w, 9.0f);
  // Turning by minus the signed angle from v to b carries v onto b.
  const vector3d v(1, 0, 0), b(0.3f, 0, -0.9f);
  const vector3d k(0, 1, 0);
  expect_near(vector3d_rotate_about_axis(v, k, -signed_angle_about_axis(v, b, k)), unit(b));
}

TEST_F(ik_primitives, AimingABoneTurnsItAboutItsPositionAndItsChildrenFollow) {
  ASSERT_NE(load(), nullptr);
  const int16_t upper = bone("BIP01 R UPPERARM");
  const vector3d pu = at("BIP01 R UPPERARM");
  const struct {
    vector3d to;  // from the upper arm
  } cases[] = {{{0, 0, 1}}, {{0, 1, 0}}, {{-1, -1, 1}}, {{0.2f, -0.3f, -1}}};
  for (const auto& c : cases) {
    repose();
    ASSERT_TRUE(ik_aim_bone(g_, upper, vector3d(-1, 0, 0), v3_add(pu, v3_scale(c.to, 2.0f))));
    expect_near(at("BIP01 R UPPERARM"), pu);
    expect_near(direction("BIP01 R UPPERARM", "BIP01 R HAND"), unit(c.to));
    EXPECT_NEAR(vector3d_length_squared(v3_sub(at("BIP01 R FOREARM"), pu)), 0.28f * 0.28f, 1e-5f);
  }
  // Already pointing there: nothing to turn.
  repose();
  EXPECT_FALSE(ik_aim_bone(g_, upper, vector3d(-1, 0, 0), v3_add(pu, vector3d(-3, 0, 0))));
  expect_near(direction("BIP01 R UPPERARM", "BIP01 R HAND"), vector3d(-1, 0, 0));
}

// The fault mended: -1 addresses the conglomerate itself and -2 nothing; an
// aiming step on either turns no bone and leaves the body where it stands.
TEST_F(ik_primitives, AnAbsentBoneIsNeverTurned) {
  ASSERT_NE(load(), nullptr);
  const matrix4x4 body = *g_->world_po;
  for (int16_t absent : {int16_t{-1}, int16_t{-2}}) {
    vector3d c(0, 0, 1);
    EXPECT_FALSE(ik_aim_bone(g_, absent, vector3d(0, 0, 1), vector3d(5, 0, 0)));
    EXPECT_FALSE(ik_rotate_bone_about_axis(g_, absent, vector3d(0, 1, 0), 1.0f));
    EXPECT_FALSE(ik_point_limb(g_, absent, bone("BIP01 R FOREARM"), bone("BIP01 R HAND"), vector3d(5, 0, 0)));
    EXPECT_FALSE(ik_turn_bone_toward(g_, absent, vector3d(0, 0, 1), vector3d(5, 0, 0), 0.2f, aim_ik_turn_scale,
                                     vector3d(0, 0, 0), c));
    expect_near(c, vector3d(0, 0, 1), 0);
  }
  EXPECT_EQ(std::memcmp(&body, g_->world_po, sizeof body), 0);
}

TEST_F(ik_primitives, RotatingAboutAnAxisFollowsTheRotationSense) {
  ASSERT_NE(load(), nullptr);
  const vector3d pu = at("BIP01 R UPPERARM");
  ASSERT_TRUE(ik_rotate_bone_about_axis(g_, bone("BIP01 R UPPERARM"), vector3d(0, 1, 0), 90 * degrees));
  expect_near(at("BIP01 R UPPERARM"), pu);
  // (-1, 0, 0) about +y by a quarter turn: (0, 0, -1).
  expect_near(direction("BIP01 R UPPERARM", "BIP01 R FOREARM"), vector3d(0, 0, -1));
}

TEST_F(ik_primitives, PointingALimbBringsItsLowerLineThroughTheTarget) {
  ASSERT_NE(load(), nullptr);
  const int16_t u = bone("BIP01 R UPPERARM"), m = bone("BIP01 R FOREARM"), e = bone("BIP01 R HAND");
  // A bent elbow: the forearm a quarter turn back.
  ik_rotate_bone_about_axis(g_, m, vector3d(0, 1, 0), 90 * degrees);
  keep_pose();
  const vector3d pu = at(u);
  const vector3d targets[] = {{-1, 1.5f, 1}, {0, 1.4f, 2}, {-2, 0.5f, 0}};
  for (const vector3d& t : targets) {
    repose();
    ASSERT_TRUE(ik_point_limb(g_, u, m, e, t));
    // The forearm's line now crosses the target, ahead of the elbow.
    const vector3d pm = at(m), line = unit(v3_sub(at(e), pm));
    const vector3d to = v3_sub(t, pm);
    const float along = vector3d_dot(to, line);
    EXPECT_GT(along, 0.0f);
    EXPECT_NEAR(v3_sub(to, v3_scale(line, along)).length(), 0.0f, 1e-3f);
    expect_near(at(u), pu);
  }
  // A target nearer the shoulder than the elbow is met only behind it.
  repose();
  const matrix4x4 before = po("BIP01 R UPPERARM");
  EXPECT_FALSE(ik_point_limb(g_, u, m, e, v3_add(pu, vector3d(0, 0.1f, 0))));
  const matrix4x4 after = po("BIP01 R UPPERARM");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// Rate 0.2 of pi (36 degrees per call) to a target 90 degrees away: two
// bounded calls, then the third finds 18 degrees left and aims directly.
TEST_F(ik_primitives, BoundedTurnReachesAQuarterTurnInThreeCalls) {
  ASSERT_NE(load(), nullptr);
  const int16_t head = bone("BIP01 HEAD");
  const vector3d ph = at("BIP01 HEAD");
  const vector3d t = v3_add(ph, vector3d(2, 0, 0));
  vector3d c(0, 0, 1);
  const struct {
    float heading;
    bool reached;
  } calls[] = {{36, false}, {72, false}, {90, true}};
  for (const auto& call : calls) {
    repose();  // the animation puts the head back each frame
    EXPECT_EQ(ik_turn_bone_toward(g_, head, vector3d(0, 0, 1), t, 0.2f, aim_ik_turn_scale, ph, c), call.reached);
    EXPECT_NEAR(heading(c), call.heading, 0.01f);
    EXPECT_NEAR(heading(direction("BIP01 HEAD", "HEAD PIVOT")), call.heading, 0.01f);
  }
  // Already there: aimed directly.
  repose();
  EXPECT_TRUE(ik_turn_bone_toward(g_, head, vector3d(0, 0, 1), t, 0.2f, aim_ik_turn_scale, ph, c));
  // Straight behind: no plane to turn in, so one step about world up.
  repose();
  c = vector3d(0, 0, 1);
  EXPECT_FALSE(ik_turn_bone_toward(g_, head, vector3d(0, 0, 1), v3_add(ph, vector3d(0, 0, -3)), 0.2f,
                                   aim_ik_turn_scale, ph, c));
  expect_near(c, vector3d(std::sin(36 * degrees), 0, std::cos(36 * degrees)));
}

TEST_F(ik_primitives, BoundedLimbTurnPointsTheArmAtTheEnd) {
  ASSERT_NE(load(), nullptr);
  const int16_t u = bone("BIP01 R UPPERARM"), m = bone("BIP01 R FOREARM"), e = bone("BIP01 R HAND");
  const vector3d pu = at(u);
  const vector3d t = v3_add(pu, vector3d(0, 0, 2));  // a quarter turn forward
  vector3d c(-1, 0, 0);
  int calls = 0;
  bool reached = false;
  while (!reached && calls < 10) {
    repose();
    reached = ik_turn_limb_toward(g_, u, m, e, t, 0.11f, aim_ik_turn_scale, pu, c);
    ++calls;
    if (!reached) {
      EXPECT_NEAR(angle_between(direction("BIP01 R UPPERARM", "BIP01 R HAND"), c), 0.0f, 0.05f);
    }
  }
  EXPECT_EQ(calls, 5);  // 19.8 degrees a call: four steps, then 10.8 left
  expect_near(direction("BIP01 R UPPERARM", "BIP01 R HAND"), vector3d(0, 0, 1));
}

// A joint with the reference straight ahead (+z; the frame's side is then
// -x, the rig's right).
TEST_F(ik_primitives, JointLimitsClampEachComponent) {
  ASSERT_NE(load(), nullptr);
  const float r10 = 10 * degrees;
  const struct {
    const char* what;
    float limits[6];
    vector3d reference, direction;
    bool clamped;
    vector3d expected;
  } cases[] = {
      {"side target, forward limit", {0.8f, 1, -1, 1, -1, 1}, {0, 0, 1}, {1, 0, 0}, true, {0.6f, 0, 0.8f}},
      {"other side", {0.8f, 1, -1, 1, -1, 1}, {0, 0, 1}, {-1, 0, 0}, true, {-0.6f, 0, 0.8f}},
      {"behind", {0.8f, 1, -1, 1, -1, 1}, {0, 0, 1}, {0, 0, -1}, true, {0, 0, 1}},
      {"turned reference", {0.8f, 1, -1, 1, -1, 1}, {1, 0, 0}, {0, 0, 1}, true, {0.8f, 0, 0.6f}},
      {"within", {0.8f, 1, -1, 1, -1, 1}, {0, 0, 1}, {0.5f, 0, 0.8660254f}, false, {9, 9, 9}},
      {"spine rising 10 degrees",
       {0.8f, 1, -0.01f, 0.01f, -1, 1},
       {0, 0, 1},
       {0, std::sin(r10), std::cos(r10)},
       true,
       {0, 0.01f, 0.99995f}},
      {"side limit", {-1, 1, -1, 1, -0.5f, 0.5f}, {0, 0, 1}, {-1, 0, 0.2f}, true, {-0.5f, 0, 0.8660254f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aim_ik_joint_limit joint;
    joint.set(aim_ik_frame_of(g_, -2, -2), c.limits[0], c.limits[1], c.limits[2], c.limits[3], c.limits[4],
              c.limits[5], -2, -2);
    vector3d out(9, 9, 9);
    EXPECT_EQ(joint.clamp_direction(c.reference, unit(c.direction), &out), c.clamped);
    expect_near(out, c.expected);
    if (c.clamped && std::string(c.what) == "side target, forward limit") {
      EXPECT_NEAR(angle_between(out, c.reference), 36.87f, 0.01f);
    }
  }
}

// An arm bone rolled about its axis by an aiming turn is turned back so that
// its pivot marker lies where it was against the body's up.
TEST_F(ik_primitives, TwistCorrectionTurnsTheMarkerBack) {
  ASSERT_NE(load(), nullptr);
  const int16_t upper = bone("BIP01 R UPPERARM");
  vector3d v;
  ASSERT_TRUE(rig_.get_right_upperarm_pivot_offset(&v));
  expect_near(v, vector3d(0, 0, 0.1f));
  const vector3d axis = direction("BIP01 R UPPERARM", "BIP01 R FOREARM");
  rig_.right_upperarm_twist.capture_reference(axis, v);
  // The frame about the arm: forward along it, side = forward x up.
  expect_near(rig_.right_upperarm_twist.side, vector3d(0, 0, -1));
  expect_near(rig_.right_upperarm_twist.reference, vector3d(0, 0, -1));

  for (float roll : {25.0f, -70.0f}) {
    repose();
    ik_rotate_bone_about_axis(g_, upper, axis, roll * degrees);
    rig_.get_right_upperarm_pivot_offset(&v);
    EXPECT_NEAR(std::fabs(rig_.right_upperarm_twist.twist_angle(v)) / degrees, std::fabs(roll), 0.01f);
    EXPECT_TRUE(rig_.restore_right_upperarm_twist());
    rig_.get_right_upperarm_pivot_offset(&v);
    expect_near(v, vector3d(0, 0, 0.1f));
    expect_near(direction("BIP01 R UPPERARM", "BIP01 R FOREARM"), axis) ;
  }
  // No roll: the bone is not touched.
  repose();
  const matrix4x4 before = po("BIP01 R UPPERARM");
  EXPECT_TRUE(rig_.right_upperarm_twist.restore_twist(axis, vector3d(0, 0, 0.1f)));
  const matrix4x4 after = po("BIP01 R UPPERARM");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(ik_primitives, MarkerOffsetsTurnWithTheirBone) {
  ASSERT_NE(load(), nullptr);
  turn_body(90);
  vector3d v(7, 7, 7);
  ASSERT_TRUE(rig_.get_head_target_offset(&v));
  expect_near(v, vector3d(0.3f, 0, 0));
  ASSERT_TRUE(rig_.get_left_clavicle_pivot_offset(nullptr));

  biped_rig_options o;
  o.omit = {"head_ik_target"};
  ASSERT_NE(load(o), nullptr);
  v = vector3d(7, 7, 7);
  EXPECT_FALSE(rig_.get_head_target_offset(&v));
  expect_near(v, vector3d(7, 7, 7), 0);
}

}  // namespace
