// Binding the aim IK rig to the generated biped: bones by name, the joint
// limits, the twist records when every arm pivot marker is there, the
// markers and the starting aim directions; what a missing pelvis, a missing
// pivot marker or a missing head pivot leave.
#include "anim/ik/aim/aim_ik_rig.h"

#include "anim/ik/aim/aim_ik_test_support.h"

namespace {

using namespace aim_ik_test;

// Every load() puts a newly constructed rig into rig_ before binding, so a value a test finds at
// its default was really left untouched by that bind.
class aim_ik_bind : public rig_fixture {};

TEST_F(aim_ik_bind, ConstructedRigIsResetWithRecordsAtTheirDefaults) {
  const aim_ik_rig rig;
  // The reset's 65534 read as a signed 16-bit number: 65534 - 65536 = -2. Being negative, it
  // passes every "absent bone" test in the operations.
  for (int16_t b : rig.bones) EXPECT_EQ(b, -2);
  EXPECT_EQ(rig.no_arm_pivots, 1);
  EXPECT_EQ(rig.bones_found, 0);
  EXPECT_EQ(rig.owner, nullptr);
  for (const aim_ik_joint_limit* l : {&rig.spine, &rig.head, &rig.left_eye, &rig.right_shoulder}) {
    EXPECT_EQ(l->forward.min, -1.0f);
    EXPECT_EQ(l->side.max, 1.0f);
    EXPECT_EQ(l->joint_bone, -2);
    // Zero tolerance asks for the exact default, since no arithmetic should have touched it.
    expect_near(l->frame.forward, vector3d(1, 0, 0), 0);
  }
  EXPECT_EQ(rig.left_upperarm_twist.turned_bone, -2);
  expect_near(rig.left_upperarm_twist.reference, vector3d(0, 1, 0), 0);
}

// Checks a complete bind in the order the data builds up: slots, then limits and frames, then
// twist records and markers, then directions. Expected indices come from the biped itself through
// bone(), so the test does not depend on how the skeleton orders its bones.
TEST_F(aim_ik_bind, EveryBoneMarkerAndLimitOfAFullBiped) {
  ASSERT_NE(load(), nullptr);
  const struct {
    uint32_t slot;
    const char* name;
  } slots[] = {{aim_ik_r_upperarm, "BIP01 R UPPERARM"}, {aim_ik_r_hand, "BIP01 R HAND"},
               {aim_ik_r_forearm, "BIP01 R FOREARM"},   {aim_ik_r_clavicle, "BIP01 R CLAVICLE"},
               {aim_ik_l_upperarm, "BIP01 L UPPERARM"}, {aim_ik_l_hand, "BIP01 L HAND"},
               {aim_ik_l_forearm, "BIP01 L FOREARM"},   {aim_ik_l_clavicle, "BIP01 L CLAVICLE"},
               {aim_ik_spine2, "BIP01 SPINE2"},         {aim_ik_spine2_pivot, "SPINE2 PIVOT"},
               {aim_ik_spine1, "BIP01 SPINE1"},         {aim_ik_spine1_pivot, "SPINE1 PIVOT"},
               {aim_ik_spine, "BIP01 SPINE"},           {aim_ik_spine_pivot, "SPINE PIVOT"},
               {aim_ik_head, "BIP01 HEAD"},             {aim_ik_head_pivot, "HEAD PIVOT"},
               {aim_ik_pelvis, "BIP01 PELVIS"},         {aim_ik_neck, "BIP01 NECK"},
               {aim_ik_l_eye, "BONE L EYE"},            {aim_ik_r_eye, "BONE R EYE"}};
  for (const auto& s : slots) EXPECT_EQ(rig_.bones[s.slot], bone(s.name)) << s.name;
  // Bind has no name for these three, so they must still hold the constructor's value.
  for (uint32_t unused : {aim_ik_unused_slot, aim_ik_l_eye_child, aim_ik_r_eye_child})
    EXPECT_EQ(rig_.bones[unused], -2);
  EXPECT_EQ(rig_.bones_found, 1);
  // Zero shows that all four arm pivot markers were found, which the twist checks below depend on.
  EXPECT_EQ(rig_.no_arm_pivots, 0);
  EXPECT_EQ(rig_.owner, g_);

  // The limits as bound: (forward, up, side) ranges, joint and child bones.
  const struct {
    const aim_ik_joint_limit* record;
    float limits[6];
    const char* joint;
    // Null stands for a child that is never looked up; the loop then expects -2 instead of an
    // index.
    const char* child;
  } limits[] = {
      {&rig_.right_shoulder, {-1, 1, -1, 1, -1, 1}, "BIP01 R UPPERARM", "BIP01 R FOREARM"},
      {&rig_.left_shoulder, {-1, 1, -1, 1, -1, 1}, "BIP01 L UPPERARM", "BIP01 L FOREARM"},
      {&rig_.left_clavicle, {0.7f, 1, 0.6f, 1, -1, 1}, "BIP01 L CLAVICLE", "BIP01 L UPPERARM"},
      {&rig_.right_clavicle, {-1, 1, -1, 1, -0.5f, 0.5f}, "BIP01 R CLAVICLE", "BIP01 R UPPERARM"},
      {&rig_.spine, {0.8f, 1, -0.01f, 0.01f, -1, 1}, "BIP01 SPINE", "BIP01 SPINE1"},
      {&rig_.spine1, {0.3f, 0.65f, -1, 1, -1, 1}, "BIP01 SPINE1", "BIP01 SPINE2"},
      {&rig_.spine2, {0.3f, 0.65f, -1, 1, -1, 1}, "BIP01 SPINE2", "BIP01 NECK"},
      {&rig_.head, {0.6f, 1, -0.5f, 0.5f, -1, 1}, "BIP01 HEAD", "HEAD PIVOT"},
      {&rig_.left_eye, {0.9f, 1, -0.1f, 0.1f, -1, 1}, "BONE L EYE", nullptr},
      {&rig_.right_eye, {0.9f, 1, -0.1f, 0.1f, -1, 1}, "BONE R EYE", nullptr},
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(l.joint);
    const aim_ik_joint_limit& r = *l.record;
    // Flattened in the same order as the table's six numbers, so the index printed on failure
    // tells which bound is wrong: 2 is the up minimum.
    const float got[6] = {r.forward.min, r.forward.max, r.up.min, r.up.max, r.side.min, r.side.max};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], l.limits[i]) << i;
    EXPECT_EQ(r.joint_bone, bone(l.joint));
    EXPECT_EQ(r.child_bone, l.child != nullptr ? bone(l.child) : int16_t{-2});
    EXPECT_EQ(r.frame.owner, g_);
    // Holds for every joint, arms included, because bind builds the frames from the body's facing
    // (+z here) and not from the direction of the bone.
    expect_near(r.frame.forward, vector3d(0, 0, 1));
  }
  EXPECT_EQ(rig_.spine.frame.bone_a, bone("BIP01 SPINE"));
  EXPECT_EQ(rig_.spine.frame.bone_b, bone("SPINE PIVOT"));
  // The shoulders' frame is named by the neck although the limited joint is the upper arm, so
  // frame.bone_a and joint_bone differ in this record.
  EXPECT_EQ(rig_.right_shoulder.frame.bone_a, bone("BIP01 NECK"));

  // Twist records: each arm bone turns itself; the markers as read.
  EXPECT_EQ(rig_.right_upperarm_twist.turned_bone, bone("BIP01 R UPPERARM"));
  EXPECT_EQ(rig_.right_upperarm_twist.child_bone, bone("BIP01 R FOREARM"));
  EXPECT_EQ(rig_.left_clavicle_twist.turned_bone, bone("BIP01 L CLAVICLE"));
  EXPECT_EQ(rig_.left_clavicle_twist.owner, g_);
  expect_near(rig_.head_target_offset, vector3d(0, 0, 0.3f));
  expect_near(rig_.head_point_offset, vector3d(0, 0.1f, 0));
  // Non-zero, as each of the four arm pivots must be for the twist records to be filled.
  expect_near(rig_.left_upperarm_pivot_offset, vector3d(0, 0, 0.1f));
  expect_near(rig_.right_clavicle_point_offset, vector3d(-0.05f, -0.03f, 0));
  // Left is +x on this biped, so offsets on the right side are negative in x.
  expect_near(rig_.right_upperarm_rest, vector3d(-0.15f, 0, 0));
  expect_near(rig_.head_rest, vector3d(0, 0.1f, 0));

  // Where the aimed bones point in the pose: pivots ahead, arms out.
  expect_near(rig_.head_dir, vector3d(0, 0, 1));
  expect_near(rig_.spine_dir, vector3d(0, 0, 1));
  expect_near(rig_.spine2_dir, vector3d(0, 0, 1));
  expect_near(rig_.right_arm_dir, vector3d(-1, 0, 0));
  expect_near(rig_.left_arm_dir, vector3d(1, 0, 0));
  expect_near(rig_.left_clavicle_dir, vector3d(1, 0, 0));
  expect_near(rig_.left_eye_dir, vector3d(0, 0, 1));
}

// The pelvis is a main bone, so its absence alone stops the bind after the first lookup list, and
// everything later keeps its constructed value.
TEST_F(aim_ik_bind, WithoutAPelvisNothingIsBound) {
  biped_rig_options o;
  o.omit = {"BIP01 PELVIS"};
  ASSERT_NE(load(o), nullptr);
  EXPECT_EQ(rig_.bones_found, 0);
  // Still 1 from the reset; the step that could clear it was not reached.
  EXPECT_EQ(rig_.no_arm_pivots, 1);
  EXPECT_LT(rig_.bones[aim_ik_pelvis], 0);
  for (const aim_ik_joint_limit* l : {&rig_.spine, &rig_.head, &rig_.left_eye, &rig_.left_clavicle}) {
    EXPECT_EQ(l->forward.min, -1.0f);
    EXPECT_EQ(l->up.max, 1.0f);
    // The rig's own owner is set before the lookups, but the records get theirs only when they are
    // filled, so null here proves they were skipped.
    EXPECT_EQ(l->frame.owner, nullptr);
  }
  // Not even the facing fallback has run: that would have given (0, 0, 1).
  expect_near(rig_.head_dir, vector3d(0, 0, 0), 0);
  expect_near(rig_.right_arm_dir, vector3d(0, 0, 0), 0);
  // Nothing to aim: the operations leave the (absent) skeleton alone.
  EXPECT_FALSE(rig_.look_at(vector3d(0, 1.6f, 5), 0.1f, false, false));
}

// Removes one marker of four and expects both arms' twist records, left side included, to stay at
// their defaults.
TEST_F(aim_ik_bind, AMissingArmPivotLeavesTheTwistRecordsAndTheRestIsBound) {
  biped_rig_options o;
  o.omit = {"BIP01 R CLAVICLE PIVOT"};
  ASSERT_NE(load(o), nullptr);
  EXPECT_EQ(rig_.bones_found, 1);
  EXPECT_EQ(rig_.no_arm_pivots, 1);
  for (const aim_ik_twist_record* t : {&rig_.left_upperarm_twist, &rig_.right_upperarm_twist,
                                       &rig_.left_clavicle_twist, &rig_.right_clavicle_twist}) {
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->turned_bone, -2);
    expect_near(t->reference, vector3d(0, 1, 0), 0);
  }
  // The limits are set after the twist block and outside its condition, so they must be there
  // regardless.
  EXPECT_FLOAT_EQ(rig_.spine.forward.min, 0.8f);
  EXPECT_EQ(rig_.head.joint_bone, bone("BIP01 HEAD"));
  // Exactly zero, the value by which bind recognises a marker it did not find.
  expect_near(rig_.right_clavicle_pivot_offset, vector3d(0, 0, 0), 0);
  // The twist steps do nothing.
  EXPECT_FALSE(rig_.restore_right_upperarm_twist());
}

TEST_F(aim_ik_bind, AMissingHeadPivotStartsTheHeadAlongTheBodysFacing) {
  biped_rig_options o;
  o.omit = {"HEAD PIVOT"};
  // Loaded without binding, because bind reads the directions from the current pose and the body
  // has to be turned first.
  ASSERT_NE(load(o, false), nullptr);
  // The new z row is (sin 90, 0, cos 90) = (1, 0, 0), which the checks below expect as the facing.
  turn_body(90);  // facing +x
  rig_.bind(g_);
  // The failed pivot lookup clears the flag for a moment; bind sets it again once the optional
  // bones are done.
  EXPECT_EQ(rig_.bones_found, 1) << "only a main bone counts after binding";
  EXPECT_LT(rig_.bones[aim_ik_head_pivot], 0);
  // Comes from the fallback to the body's z row. Without it the direction would run from the head
  // to the conglomerate's own position.
  expect_near(rig_.head_dir, vector3d(1, 0, 0));
  expect_near(rig_.spine_dir, vector3d(1, 0, 0));  // from its pivot, turned with the body
  expect_near(rig_.head.frame.forward, vector3d(1, 0, 0));
}

// Spoils one value of each kind (a direction, a limit and a twist record's bone) and binds to the
// same conglomerate in the same pose, so each must return to what the first bind gave.
TEST_F(aim_ik_bind, BindingAgainOverwritesWhatItFills) {
  ASSERT_NE(load(), nullptr);
  rig_.head_dir = vector3d(0, 1, 0);
  rig_.spine.forward = {0.1f, 0.2f};
  // An arbitrary index; only the twist block writes this field, so its return to the upper arm
  // shows that the block ran again.
  rig_.right_upperarm_twist.turned_bone = 99;
  rig_.bind(g_);
  expect_near(rig_.head_dir, vector3d(0, 0, 1));
  EXPECT_FLOAT_EQ(rig_.spine.forward.min, 0.8f);
  EXPECT_EQ(rig_.right_upperarm_twist.turned_bone, bone("BIP01 R UPPERARM"));
}

}  // namespace
