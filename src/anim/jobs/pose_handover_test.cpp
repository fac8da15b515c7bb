#include "anim/jobs/pose_handover.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/nal/nal_data.h"
#include "entity/actor/actor.h"

using namespace controller_test;

namespace {

class pose_handover_test : public testing::Test {
 protected:
  void SetUp() override {
    h.create(&owner, nullptr, 0);
    ASSERT_NE(h.controller, nullptr);
    matrix4x4 start;
    start.set_identity();
    start.m[3][0] = 5.0f;
    owner.set_rel_po(start);
  }
  void TearDown() override { h.release(); }
  // This frame's root motion: a step of (1, 0, 2) without turning.
  void step(float x, float z) {
    float* t = h.controller->root_transform;
    t[0] = t[1] = t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = x;
    t[5] = 0.0f;
    t[6] = z;
    t[7] = 0.0f;
  }
  vector3d position() {
    vector3d p;
    owner.get_abs_position(p);
    return p;
  }

  actor owner{string_hash("walker"), 0};
  animation_controller_handle h{nullptr};
};

TEST_F(pose_handover_test, AnOwnerWithoutSkeletonOrLogicSystemMovesByTheRootMotion) {
  step(1.0f, 2.0f);
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(position().x, 6.0f);
  EXPECT_FLOAT_EQ(position().z, 2.0f);
  const motion_record* m = owner.get_motion_record();
  EXPECT_TRUE(m->active);
  EXPECT_FLOAT_EQ(m->duration, root_motion_time_actor);
  EXPECT_FLOAT_EQ(m->delta.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m->delta.m[3][2], 2.0f);
}

// Once the owner has a motion record its position answer is where the
// moved-entity pass last saw it, which the move does not change: the step
// reported must still be the one the root motion took, frame after frame.
TEST_F(pose_handover_test, EachFrameReportsTheStepTheRootMotionTook) {
  step(1.0f, 2.0f);
  h.apply_pose(false);
  owner.reset_motion();  // the moved-entity pass between two frames
  step(0.5f, -1.0f);
  h.apply_pose(false);
  const motion_record* m = owner.get_motion_record();
  ASSERT_TRUE(m->active);
  EXPECT_FLOAT_EQ(m->delta.m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(m->delta.m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(m->delta.m[3][2], -1.0f);
  // Two frames without the pass in between add up.
  step(1.0f, 1.0f);
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(m->delta.m[3][0], 1.5f);
  EXPECT_FLOAT_EQ(m->delta.m[3][2], 0.0f);
}

// An owner with a logic system is moved by its motion compensator from the
// same root motion: moving it here too walked it twice as far.
TEST_F(pose_handover_test, AnOwnerWithALogicSystemIsLeftToItsMotionCompensator) {
  int system = 0;
  als_holder holder{};
  holder.object = reinterpret_cast<als::animation_logic_system*>(&system);
  owner.ensure_extension()->als = &holder;
  step(1.0f, 2.0f);
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(position().x, 5.0f);
  EXPECT_FLOAT_EQ(position().z, 0.0f);
  owner.ensure_extension()->als = nullptr;
}

TEST_F(pose_handover_test, ADisabledOrSkippedControllerIsAppliedOnlyWhenForced) {
  step(1.0f, 0.0f);
  h.set_update_disabled(1);
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(position().x, 5.0f);
  h.set_update_disabled(0);
  h.controller->pose_apply_skip = 1;
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(position().x, 5.0f);
  h.apply_pose(true);
  EXPECT_FLOAT_EQ(position().x, 6.0f);
}

TEST_F(pose_handover_test, ASceneDrivenOwnerIsPlacedByItsMemberTransform) {
  // The playback record's first word is the scene record; its byte 36 holds
  // the member transforms, byte 32 their count.
  nalTransform members[2] = {};
  members[1].q[3] = 1.0f;
  members[1].p[0] = 7.0f;
  members[1].p[1] = 8.0f;
  members[1].p[2] = 9.0f;
  alignas(4) unsigned char scene[40] = {};
  nalTransform* table = members;
  std::memcpy(scene + 36, &table, sizeof table);
  const uint32_t count = 2;
  std::memcpy(scene + 32, &count, sizeof count);
  void* playback[1] = {scene};
  h.set_external_driver(playback, 1);
  h.apply_pose(false);
  EXPECT_FLOAT_EQ(position().x, 5.0f) << "not applied unforced while a scene drives it";
  h.apply_pose(true);
  EXPECT_FLOAT_EQ(position().x, 7.0f);
  EXPECT_FLOAT_EQ(position().y, 8.0f);
  EXPECT_FLOAT_EQ(position().z, 9.0f);
  h.clear_external_driver();
}

TEST(pose_camera_data, TheFieldOfViewComesFromAValidCameraElementOnly) {
  alignas(16) float data[8] = {0, 0, 55.0f, 1.5f, 2.5f, 3.5f, 0, 0};
  nalPoseLayout layout{};
  layout.counts[NAL_POSE_FIELD_CAMERA_DATA] = 1;
  layout.offsets[NAL_POSE_FIELD_CAMERA_DATA] = 8;
  layout.first_bits[NAL_POSE_FIELD_CAMERA_DATA] = 3;
  nalPose pose{};
  pose.layout = &layout;
  pose.data = data;
  animation_controller c_storage(nullptr, nullptr, 0);
  animation_controller_handle h{&c_storage};
  c_storage.pose = &pose;
  float a = 0, b = 0, c = 0;
  EXPECT_EQ(h.get_camera_fov(), 0.0f) << "the element is not valid";
  EXPECT_FALSE(h.get_camera_data(&a, &b, &c));
  nal_mask_set(pose.valid, 3);
  EXPECT_FLOAT_EQ(h.get_camera_fov(), 55.0f);
  ASSERT_TRUE(h.get_camera_data(&a, &b, &c));
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, 2.5f);
  EXPECT_FLOAT_EQ(c, 3.5f);
  layout.counts[NAL_POSE_FIELD_CAMERA_DATA] = 0;
  EXPECT_EQ(h.get_camera_fov(), 0.0f) << "a layout without camera data";
  c_storage.pose = nullptr;
  animation_controller_handle none{nullptr};
  EXPECT_EQ(none.get_camera_fov(), 0.0f);
  EXPECT_FALSE(none.get_camera_data(&a, &b, &c));
}

}  // namespace
