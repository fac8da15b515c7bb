// Look-at and arm aiming over the generated biped (facing +z, its left +x):
// eyes first, the head and spine when the eyes cannot reach, bounded turns
// from the remembered directions, straight-ahead looks, the clavicle swing
// and arm pointing with its twist kept.
#include "anim/ik/aim/aim_ik_rig.h"

#include <cstring>

#include "anim/ik/aim/aim_ik_test_support.h"
#include "anim/ik/aim/ik_primitives.h"

namespace {

using namespace aim_ik_test;

class aim_ik_look : public rig_fixture {
 protected:
  float head_heading() const { return heading(direction("BIP01 HEAD", "HEAD PIVOT")); }
  float spine_heading() const { return heading(direction("BIP01 SPINE", "SPINE PIVOT")); }
  vector3d eye_gaze(const char* eye, const char* end) const { return direction(eye, end); }
  vector3d ahead_of(const char* name, float heading_degrees, float distance, float rise = 0.0f) const {
    const float a = heading_degrees * degrees;
    return v3_add(at(name), vector3d(std::sin(a) * distance, rise, std::cos(a) * distance));
  }
};

TEST_F(aim_ik_look, ATargetWithinTheEyesLimitsMovesOnlyTheEyes) {
  ASSERT_NE(load(), nullptr);
  const vector3d t = ahead_of("BIP01 HEAD", 10, 3);
  const matrix4x4 head_before = po("BIP01 HEAD");
  EXPECT_FALSE(rig_.look_at(t, 0.1f, false, false));
  const matrix4x4 head_after = po("BIP01 HEAD");
  EXPECT_EQ(std::memcmp(&head_before, &head_after, sizeof head_before), 0);
  expect_near(rig_.head_dir, vector3d(0, 0, 1));
  expect_near(eye_gaze("BONE L EYE", "BONE L EYE END"), unit(v3_sub(t, at("BONE L EYE"))));
  expect_near(eye_gaze("BONE R EYE", "BONE R EYE END"), unit(v3_sub(t, at("BONE R EYE"))));
  expect_near(rig_.left_eye_dir, unit(v3_sub(t, at("BONE L EYE"))));
}

// Beyond the eyes the head turns by the rotation from the eyes' limited gaze
// to the target, so a target far to the side is reached over several calls
// even without smoothing: the head turns until the eyes reach the target,
// or until its own limit (forward 0.6: 53.13 degrees) with the eyes still
// held at theirs.
TEST_F(aim_ik_look, ATargetBeyondTheEyesTurnsTheHeadOverSeveralCalls) {
  ASSERT_NE(load(), nullptr);
  const struct {
    float target;
    bool eyes_reach;
  } cases[] = {{75, true}, {120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    repose();
    rig_.head_dir = vector3d(0, 0, 1);
    const vector3d t = ahead_of("BIP01 HEAD", c.target, 3);
    // The first calls turn the head part of the way each.
    float previous = 0.0f;
    for (int call = 0; call < (c.eyes_reach ? 3 : 1); ++call) {
      repose();
      EXPECT_TRUE(rig_.look_at(t, 0.1f, false, false)) << "the eyes clamp";
      const float h = head_heading();
      EXPECT_GT(h, previous + 1.0f) << call;
      EXPECT_LT(h, 53.0f) << call;
      previous = h;
    }
    bool clamped = true;
    for (int call = 0; call < 40; ++call) {
      repose();
      clamped = rig_.look_at(t, 0.1f, false, false);
    }
    EXPECT_EQ(clamped, !c.eyes_reach);
    if (c.eyes_reach) {
      EXPECT_LT(head_heading(), 53.13f);
      expect_near(rig_.left_eye_dir, unit(v3_sub(t, at("BONE L EYE"))), 1e-3f);
    } else {
      EXPECT_NEAR(head_heading(), 53.13f, 0.05f);
    }
  }
}

// Smooth at rate 0.04: the remembered head direction turns 7.2 degrees a
// call toward the (clamped) direction to the target; the call that finds at
// most 7.2 degrees left aims directly and reports it.
TEST_F(aim_ik_look, SmoothHeadTurnsSevenPointTwoDegreesPerCall) {
  biped_rig_options o;
  o.omit = {"head_ik_target"};  // the head's forward is the body's facing
  ASSERT_NE(load(o), nullptr);
  const struct {
    float target;
    std::vector<float> headings;  // after each call; the last call reaches
  } cases[] = {
      {30, {7.2f, 14.4f, 21.6f, 28.8f, 30.0f}},
      {-20, {-7.2f, -14.4f, -20.0f}},
      {80, {7.2f, 14.4f, 21.6f, 28.8f, 36.0f, 43.2f, 50.4f, 53.13f}},  // held at the head's limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    repose();
    rig_.head_dir = vector3d(0, 0, 1);
    const vector3d t = ahead_of("BIP01 HEAD", c.target, 2);
    for (size_t call = 0; call < c.headings.size(); ++call) {
      repose();
      const bool last = call + 1 == c.headings.size();
      EXPECT_EQ(rig_.look_head_at(t, 0.04f, true), last) << call;
      EXPECT_NEAR(heading(rig_.head_dir), c.headings[call], 0.02f) << call;
      EXPECT_NEAR(head_heading(), c.headings[call], 0.02f) << call;
    }
  }
}

// Straight ahead: the head looks along the body's facing whatever the
// animation turned it to, and the eyes aim at the same point; the head's
// turn does not carry the eyes, which keep their animated orientation.
TEST_F(aim_ik_look, StraightAheadLooksAlongTheBodysFacing) {
  ASSERT_NE(load({}, false), nullptr);
  ik_rotate_bone_about_axis(g_, bone("BIP01 HEAD"), vector3d(0, 1, 0), -40 * degrees);
  keep_pose();
  rig_.bind(g_);
  ASSERT_NEAR(head_heading(), 40.0f, 0.01f);
  ASSERT_NEAR(heading(rig_.head_dir), 40.0f, 0.01f);
  const vector3d t0 = v3_add(at("BIP01 HEAD"), vector3d(0, 0, 1));
  EXPECT_FALSE(rig_.look_at(ahead_of("BIP01 HEAD", -60, 4), 0.1f, false, true));
  EXPECT_NEAR(head_heading(), 0.0f, 0.01f);
  expect_near(rig_.head_dir, vector3d(0, 0, 1));
  expect_near(rig_.left_eye_dir, unit(v3_sub(t0, at("BONE L EYE"))));
  expect_near(rig_.right_eye_dir, unit(v3_sub(t0, at("BONE R EYE"))));
  EXPECT_NEAR(heading(eye_gaze("BONE L EYE", "BONE L EYE END")), 40.0f, 4.0f);
}

// With the spine: the spine turns first, held to its limits (forward 0.8:
// 36.87 degrees; up within 0.01), the head follows it and turns on.
TEST_F(aim_ik_look, LookingWithTheSpineTurnsSpineHeadAndEyes) {
  ASSERT_NE(load(), nullptr);
  const vector3d t = ahead_of("BIP01 HEAD", 100, 4, 1.0f);
  repose();
  rig_.look_at_with_spine(t, 0.1f, false, false);
  EXPECT_GT(spine_heading(), 1.0f);
  for (int call = 0; call < 40; ++call) {
    repose();
    rig_.look_at_with_spine(t, 0.1f, false, false);
  }
  EXPECT_NEAR(spine_heading(), 36.87f, 0.05f);
  EXPECT_LE(std::fabs(direction("BIP01 SPINE", "SPINE PIVOT").y), 0.0101f);
  EXPECT_GT(head_heading(), spine_heading());

  // Straight ahead brings spine and head back to the facing.
  repose();
  rig_.look_at_with_spine(t, 0.1f, false, true);
  EXPECT_NEAR(spine_heading(), 0.0f, 0.01f);
  EXPECT_NEAR(head_heading(), 0.0f, 0.01f);

  // Smooth: a bounded first step.
  repose();
  rig_.spine_dir = vector3d(0, 0, 1);
  rig_.head_dir = vector3d(0, 0, 1);
  EXPECT_TRUE(rig_.look_at_with_spine(ahead_of("BIP01 HEAD", 100, 4), 0.02f, true, false)) << "the eyes clamp";
  EXPECT_NEAR(heading(rig_.spine_dir), 3.6f, 0.02f);
}

TEST_F(aim_ik_look, AbsentEyesAreLeftAlone) {
  biped_rig_options o;
  o.omit = {"BONE L EYE"};
  ASSERT_NE(load(o), nullptr);
  const matrix4x4 right_eye = po("BONE R EYE");
  EXPECT_FALSE(rig_.look_eyes_at(ahead_of("BIP01 HEAD", 10, 3), 0.1f, false, vector3d(0, 0, 1)));
  EXPECT_FALSE(rig_.look_left_eye_at(ahead_of("BIP01 HEAD", 10, 3), 0.1f, false, nullptr));
  const matrix4x4 right_after = po("BONE R EYE");
  EXPECT_EQ(std::memcmp(&right_eye, &right_after, sizeof right_eye), 0);

  // An index of -1 would be the conglomerate itself: the eye step is
  // skipped and the body stays where it stands.
  ASSERT_NE(load(), nullptr);
  rig_.bones[aim_ik_l_eye] = -1;
  const matrix4x4 body = *g_->world_po;
  EXPECT_FALSE(rig_.look_left_eye_at(ahead_of("BIP01 HEAD", 60, 3), 0.1f, false, nullptr));
  EXPECT_EQ(std::memcmp(&body, g_->world_po, sizeof body), 0);
}

// ---- arms ----

class aim_ik_arm : public aim_ik_look {
 protected:
  vector3d clavicle_line(const char* side) const {
    const std::string s(side);
    const vector3d d = direction(("BIP01 " + s + " CLAVICLE").c_str(), ("BIP01 " + s + " UPPERARM").c_str());
    return unit(vector3d(d.x, 0, d.z));
  }
};

// A target 45 degrees ahead-right swings the right clavicle by a third of
// that: 15 degrees, its line turned with the heading to the target, as the
// shoulders turn with a body turning toward it. Targets behind or on the
// other side leave it.
TEST_F(aim_ik_arm, TheClavicleSwingsAThirdOfTheWayForTargetsAheadOnItsSide) {
  ASSERT_NE(load(), nullptr);
  const struct {
    bool right;
    float heading;  // from the upper arm, toward +x (the left)
    bool swings;
  } cases[] = {{true, -45, true}, {true, -135, false}, {true, 45, false}, {true, 0, false},
               {false, 45, true}, {false, -45, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    repose();
    const char* side = c.right ? "R" : "L";
    const vector3d before = clavicle_line(side);
    const vector3d t = ahead_of(c.right ? "BIP01 R UPPERARM" : "BIP01 L UPPERARM", c.heading, 2);
    const bool swung = c.right ? rig_.swing_right_clavicle_toward(t) : rig_.swing_left_clavicle_toward(t);
    EXPECT_EQ(swung, c.swings);
    const vector3d after = clavicle_line(side);
    EXPECT_NEAR(angle_between(before, after), c.swings ? 15.0f : 0.0f, 0.02f);
    if (c.swings) {
      EXPECT_NEAR(heading(after) - heading(before), c.heading / 3.0f, 0.02f);
    }
  }
}

// Pointing straightens the elbow, points the whole arm at the target and
// keeps the upper arm's pivot marker where it was about the arm against the
// body's up (no roll left by the turn).
TEST_F(aim_ik_arm, PointingAnArmAtTargets) {
  ASSERT_NE(load({}, false), nullptr);
  // An animated pose with the elbow bent.
  ik_rotate_bone_about_axis(g_, bone("BIP01 R FOREARM"), vector3d(0, 0, 1), 50 * degrees);
  ik_rotate_bone_about_axis(g_, bone("BIP01 L FOREARM"), vector3d(0, 0, 1), -50 * degrees);
  keep_pose();
  rig_.bind(g_);
  const struct {
    bool right;
    vector3d target;  // from the upper arm
  } cases[] = {{true, {-1, 0.5f, 1.5f}}, {true, {0.5f, -0.5f, 2}}, {true, {-1, 1.5f, 0.2f}}, {false, {1, 0.8f, 1}}};
  for (const auto& c : cases) {
    repose();
    const char* u = c.right ? "BIP01 R UPPERARM" : "BIP01 L UPPERARM";
    const char* f = c.right ? "BIP01 R FOREARM" : "BIP01 L FOREARM";
    const char* h = c.right ? "BIP01 R HAND" : "BIP01 L HAND";
    const vector3d pu = at(u);
    const vector3d t = v3_add(pu, c.target);
    vector3d v;
    ASSERT_TRUE(c.right ? rig_.get_right_upperarm_pivot_offset(&v) : rig_.get_left_upperarm_pivot_offset(&v));
    aim_ik_twist_record probe = c.right ? rig_.right_upperarm_twist : rig_.left_upperarm_twist;
    probe.capture_reference(direction(u, f), v);
    const vector3d reference = probe.reference;
    EXPECT_TRUE(c.right ? rig_.point_right_arm_at(t, 0.1f, false) : rig_.point_left_arm_at(t, 0.1f, false));
    EXPECT_NEAR(angle_between(direction(u, f), direction(f, h)), 0.0f, 0.05f) << "the elbow straight";
    EXPECT_NEAR(angle_between(direction(u, h), v3_sub(t, at(u))), 0.0f, 0.05f) << "the arm on the target";
    expect_near(c.right ? rig_.right_arm_dir : rig_.left_arm_dir, unit(c.target));
    // The pivot marker lies about the arm, against the body's up, where it
    // lay about the posed upper arm.
    ASSERT_TRUE(c.right ? rig_.get_right_upperarm_pivot_offset(&v) : rig_.get_left_upperarm_pivot_offset(&v));
    probe.capture_reference(direction(u, f), v);
    expect_near(probe.reference, reference, 1e-3f);
  }
}

TEST_F(aim_ik_arm, SmoothPointingTurnsTheArmAtItsRate) {
  ASSERT_NE(load(), nullptr);
  const vector3d pu = at("BIP01 R UPPERARM");
  const vector3d t = v3_add(pu, vector3d(0, 0, 2));  // a quarter turn from the arm
  EXPECT_FALSE(rig_.point_right_arm_at(t, 0.1f, true));
  EXPECT_NEAR(angle_between(rig_.right_arm_dir, vector3d(-1, 0, 0)), 18.0f, 0.02f);
  EXPECT_NEAR(angle_between(direction("BIP01 R UPPERARM", "BIP01 R HAND"), rig_.right_arm_dir), 0.0f, 0.05f);
}

// Without the forearm twist bone the rig reports a missing bone and skips
// that step; the arm is still pointed and the body does not move.
TEST_F(aim_ik_arm, AMissingForearmTwistBoneIsSkipped) {
  biped_rig_options o;
  o.omit = {"BIP01 R FORETWIST"};
  ASSERT_NE(load(o), nullptr);
  ASSERT_EQ(rig_.bones_found, 1);
  const matrix4x4 body = *g_->world_po;
  const vector3d t = v3_add(at("BIP01 R UPPERARM"), vector3d(-1, 0.3f, 1));
  EXPECT_TRUE(rig_.point_right_arm_at(t, 0.1f, false));
  EXPECT_EQ(rig_.bones_found, 0);
  EXPECT_EQ(std::memcmp(&body, g_->world_po, sizeof body), 0);
  EXPECT_NEAR(angle_between(direction("BIP01 R UPPERARM", "BIP01 R HAND"), v3_sub(t, at("BIP01 R UPPERARM"))), 0.0f,
              0.05f);
}

}  // namespace
