#include "anim/nal/nal_anim_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_job.h"
#include "anim/nal/nal_test_support.h"
#include "core/jobs/job_queue.h"

namespace {

using namespace nal_test;

// The walker: the child stands 2 above its root.
nal_skeleton_desc walker_skeleton(int32_t trajectory_bone = 0) {
  return two_bone_skeleton("walker", trajectory_bone, {0, 2, 0, 0});
}

// Four frames; the root walks along x from 1 (frame 0) by 1 a frame, both
// rotations stay the identity. Channels: two positions, two quaternions.
nal_anim_desc walk(const nal_skeleton_desc& s, bool looping, bool root_record, float loop_x) {
  nal_anim_desc a = all_animated(s, "walk");
  nal_layout_shape shape = nal_layout_of(s);
  a.provided[shape.first_bits[NAL_POSE_FIELD_FK_TRAJECTORY]] = false;
  a.looping = looping;
  a.root_record = root_record;
  a.loop_transform = {0, 0, 0, 1, loop_x, 0, 0, 0};
  for (int f = 0; f < 4; ++f)
    a.frames.push_back({1024 * (1 + f), 0, 0, 0, 0, 0, 0, 0, 0, 1024, 0, 0, 0, 1024});
  return a;
}

struct walker {
  nal_skeleton_desc desc;
  bound_skeleton skeleton;
  bound_anims anims;
  nalPose pose{};
  walker(bool looping = true, bool root_record = true, int32_t trajectory_bone = 0, float loop_x = 4.0f)
      : desc(walker_skeleton(trajectory_bone)),
        skeleton(write_skeleton(desc)),
        anims(write_and_bind(desc, skeleton, {walk(desc, looping, root_record, loop_x)})) {
    nalPoseInit(&pose, skeleton.layout(), nullptr);
  }
  ~walker() { nalPoseRelease(&pose); }
  const nalBoneTable* table() const { return nal_skeleton_bone_table(skeleton.skeleton()); }
  float root_x() const { return nal_pose_element(&pose, NAL_POSE_FIELD_FK_POSITION, 0)[0]; }
  const float* trajectory() const { return nal_pose_element(&pose, NAL_POSE_FIELD_FK_TRAJECTORY, 0); }
  bool trajectory_valid() const {
    return nal_mask_test(pose.valid, pose.layout->first_bits[NAL_POSE_FIELD_FK_TRAJECTORY]);
  }
};

TEST(NalInstance, SingleFramesNearKeysAndBlendsBetween) {
  walker w(false);
  ASSERT_EQ(w.anims.anim()->skeleton, w.skeleton.skeleton());
  instance_holder h(w.anims.anim());
  // Non-looping: frame x = 3 t; frame 1 holds x = 2.
  struct row {
    float frame_time;
    float root_x;
  } rows[] = {
      {1.005f, 2.0f},   // below 0.01: frame A alone
      {1.995f, 3.0f},   // above 0.99: frame B alone
      {1.5f, 2.5f},     // halfway
      {1.02f, 2.02f},   // just past 0.01: blended
      {1.98f, 2.98f},   // just below 0.99: blended
  };
  for (const row& r : rows) {
    nalAnimInstanceEvaluate(&h.instance, r.frame_time / 3.0f, r.frame_time / 3.0f, &w.pose, nullptr);
    EXPECT_NEAR(w.root_x(), r.root_x, 1e-4f) << r.frame_time;
  }
}

TEST(NalInstance, FirstExtractionIsAbsoluteOnlyFromTheStart) {
  for (float start : {0.0f, 0.25f}) {
    walker w;
    instance_holder h(w.anims.anim());
    nalAnimInstanceEvaluate(&h.instance, start, start, &w.pose, w.table());
    ASSERT_TRUE(w.trajectory_valid());
    // Rotation then position.
    EXPECT_FLOAT_EQ(w.trajectory()[3], 1.0f);
    EXPECT_FLOAT_EQ(w.trajectory()[4], start == 0.0f ? 1.0f : 0.0f) << start;
    EXPECT_EQ(h.instance.has_previous_root, 1);
  }
}

// Root motion across the end of a looping pass: the root walks 1 a frame and
// the loop transform carries the end of a pass (x = 5) onto its start.
TEST(NalInstance, LoopTransformAddedOncePerWrap) {
  struct row {
    float previous, t;
    float root_x, step_x;
  } rows[] = {
      {0.0f, 0.875f, 4.5f, 3.5f},    // within the pass, blending frame 3 with frame 0 moved on
      {0.875f, 1.125f, 1.5f, 1.0f},  // one wrap
      {1.125f, 1.375f, 2.5f, 1.0f},
      {1.375f, 3.125f, 1.5f, 3.0f},  // two passes crossed: the loop transform still once
  };
  walker w;
  instance_holder h(w.anims.anim());
  nalAnimInstanceEvaluate(&h.instance, 0.0f, 0.0f, &w.pose, w.table());
  for (const row& r : rows) {
    nalAnimInstanceEvaluate(&h.instance, r.t, r.previous, &w.pose, w.table());
    EXPECT_NEAR(w.root_x(), r.root_x, 1e-4f) << r.t;
    EXPECT_NEAR(w.trajectory()[4], r.step_x, 1e-4f) << r.t;
  }
}

TEST(NalInstance, BackwardsPlaybackIsThePlainDifference) {
  walker w;
  instance_holder h(w.anims.anim());
  nalAnimInstanceEvaluate(&h.instance, 1.125f, 1.125f, &w.pose, w.table());  // root at 1.5
  // 1.125 -> 0.875: L = -1, no loop transform.
  nalAnimInstanceEvaluate(&h.instance, 0.875f, 1.125f, &w.pose, w.table());
  EXPECT_NEAR(w.root_x(), 4.5f, 1e-4f);
  EXPECT_NEAR(w.trajectory()[4], 3.0f, 1e-4f);
}

TEST(NalInstance, WithoutRootRecordTheLoopTransformIsTheIdentity) {
  walker w(true, false);
  instance_holder h(w.anims.anim());
  nalAnimInstanceEvaluate(&h.instance, 0.0f, 0.0f, &w.pose, w.table());
  nalAnimInstanceEvaluate(&h.instance, 0.875f, 0.0f, &w.pose, w.table());
  EXPECT_NEAR(w.root_x(), 2.5f, 1e-4f);  // frame 3 (4) blended with frame 0 (1)
  nalAnimInstanceEvaluate(&h.instance, 1.125f, 0.875f, &w.pose, w.table());
  EXPECT_NEAR(w.trajectory()[4], 1.5f - 2.5f, 1e-4f);
  nalTransform identity = nal_anim_loop_transform(w.anims.anim());
  EXPECT_EQ(std::memcmp(&identity, &nal_transform_identity, sizeof identity), 0);
}

TEST(NalInstance, NoTrajectoryBoneNeverWritesTheTrajectory) {
  walker w(true, true, -1);
  instance_holder h(w.anims.anim());
  float* traj = nal_pose_element(&w.pose, NAL_POSE_FIELD_FK_TRAJECTORY, 0);
  for (int i = 0; i < 8; ++i) traj[i] = 42.0f;
  nalAnimInstanceEvaluate(&h.instance, 0.0f, 0.0f, &w.pose, w.table());
  nalAnimInstanceEvaluate(&h.instance, 0.5f, 0.0f, &w.pose, w.table());
  EXPECT_FALSE(w.trajectory_valid());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(traj[i], 42.0f);
  EXPECT_EQ(h.instance.has_previous_root, 0);
}

TEST(NalInstance, WithoutDecoderNothingIsValid) {
  walker w;
  nalAnimInstance instance{};
  nalAnimInstanceCreate(&instance, nullptr, 0, nullptr);
  std::memset(w.pose.valid, 0xFF, sizeof w.pose.valid);
  nalAnimInstanceEvaluate(&instance, 0.5f, 0.0f, &w.pose, w.table());
  for (uint32_t word : w.pose.valid) EXPECT_EQ(word, 0u);
}

TEST(NalTransform, ComposeInverseAndAxisAngle) {
  const float s = std::sqrt(0.5f);
  nalTransform a{{0, 0, s, s}, {1, 2, 3, 0}};  // 90 degrees about z
  nalTransform b{{s, 0, 0, s}, {0, 0, 1, 0}};  // 90 degrees about x
  nalTransform ab, inv, back;
  nalTransformCompose(&ab, &a, &b);
  // a's position through b's rotation: (x, y, z) -> (x, z, -y), then b's.
  EXPECT_NEAR(ab.p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(ab.p[1], 3.0f, 1e-5f);
  EXPECT_NEAR(ab.p[2], -1.0f, 1e-5f);
  EXPECT_NEAR(ab.q[0], 0.5f, 1e-5f);
  EXPECT_NEAR(ab.q[3], 0.5f, 1e-5f);
  nalTransformInverse(&inv, &a);
  nalTransformCompose(&back, &a, &inv);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.p[i], 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(back.q[3]), 1.0f, 1e-5f);
  float axis[3] = {0, 0, 1}, q[4];
  nalQuatFromAxisAngle(q, axis, 3.14159265f / 2);
  EXPECT_NEAR(q[2], -s, 1e-3f);
  EXPECT_NEAR(q[3], s, 1e-3f);
}

TEST(NalMatrices, HierarchyDefaultsAxisRotationsAndCorrections) {
  nal_skeleton_desc desc = walker_skeleton();
  desc.bones.resize(3);
  desc.bones[2].name = "hinge";
  desc.bones[2].parent = 1;
  desc.bones[2].quaternion = false;
  desc.bones[2].axis_rotation = true;
  desc.bones[2].axis = {0, 0, 1};
  desc.bones[2].default_position = {0, 0, 7, 0};
  desc.counts[NAL_POSE_FIELD_FK_ERROR_CORRECTION] = 1;
  bound_skeleton s = write_skeleton(desc);
  const nalBoneTable* table = nal_skeleton_bone_table(s.skeleton());
  nalPose pose;
  nalPoseInit(&pose, s.layout(), nullptr);
  const float h = std::sqrt(0.5f);
  auto set = [&](int field, uint32_t e, std::initializer_list<float> v) {
    std::copy(v.begin(), v.end(), nal_pose_element(&pose, field, e));
    nal_mask_set(pose.valid, pose.layout->first_bits[field] + e);
  };
  set(NAL_POSE_FIELD_FK_POSITION, 0, {1, 0, 0, 0});
  set(NAL_POSE_FIELD_FK_QUATERNION, 0, {0, 0, h, h});  // root: 90 degrees about z
  // Child: no elements valid, defaults (0, 2, 0) and the identity.
  set(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0, {3.14159265f / 2});
  float matrices[3 * 16];
  nalPoseToMatrices(table, &pose, matrices);
  // Root rotation rows of M(q): row 1 is (1, 0, 0).
  EXPECT_NEAR(matrices[0 * 16 + 4], 1.0f, 1e-5f);
  EXPECT_NEAR(matrices[0 * 16 + 12], 1.0f, 1e-5f);
  // Child: (0, 2, 0) through the root's rotation is (2, 0, 0), plus (1, 0, 0).
  EXPECT_NEAR(matrices[1 * 16 + 12], 3.0f, 1e-5f);
  EXPECT_NEAR(matrices[1 * 16 + 13], 0.0f, 1e-5f);
  EXPECT_NEAR(matrices[1 * 16 + 4], 1.0f, 1e-5f);
  // Hinge: default position (0, 0, 7) unchanged by z rotations, plus (3, 0, 0).
  EXPECT_NEAR(matrices[2 * 16 + 12], 3.0f, 1e-5f);
  EXPECT_NEAR(matrices[2 * 16 + 14], 7.0f, 1e-5f);
  // Its axis quarter turn undoes the root's: row 0 is (1, 0, 0) again.
  EXPECT_NEAR(matrices[2 * 16 + 0], 1.0f, 1e-3f);
  EXPECT_NEAR(matrices[2 * 16 + 1], 0.0f, 1e-3f);
  // A correction names the child: its translation becomes the correction's.
  set(NAL_POSE_FIELD_FK_ERROR_CORRECTION, 0, {0, 5, 0, 0});
  uint32_t id = 1;
  std::memcpy(nal_pose_element(&pose, NAL_POSE_FIELD_FK_ERROR_CORRECTION, 0) + 3, &id, 4);
  nalPoseToMatrices(table, &pose, matrices);
  EXPECT_NEAR(matrices[1 * 16 + 12], 1.0f + 5.0f, 1e-5f);  // (0, 5, 0) turned onto x
  // A correction naming no bone changes nothing.
  id = 99;
  std::memcpy(nal_pose_element(&pose, NAL_POSE_FIELD_FK_ERROR_CORRECTION, 0) + 3, &id, 4);
  nalPoseToMatrices(table, &pose, matrices);
  EXPECT_NEAR(matrices[1 * 16 + 12], 3.0f, 1e-5f);
  nalPoseRelease(&pose);
}

struct pose_job_fixture {
  walker w;
  nalPose layers[nal_pose_job_max_layers];
  nalPoseJobRecord record{};
  nalTransform trajectory;
  float matrices[2 * 16];
  pose_job_fixture() {
    for (auto& p : layers) nalPoseInit(&p, w.skeleton.layout(), nullptr);
    record.output = &w.pose;
    record.skeleton = w.skeleton.skeleton();
    record.trajectory = &trajectory;
    record.bone_matrices = matrices;
    for (uint32_t i = 0; i < nal_pose_job_max_layers; ++i) record.pose[i] = &layers[i];
  }
  ~pose_job_fixture() {
    for (auto& p : layers) nalPoseRelease(&p);
  }
  void run() {
    jq_job job{};
    job.payload[0] = reinterpret_cast<uintptr_t>(&record);
    nal_animation_pose_job(&job);
  }
};

TEST(NalPoseJob, NoLayersGivesTheDefaultPoseAndIdentities) {
  pose_job_fixture j;
  std::memset(j.w.pose.valid, 0xFF, sizeof j.w.pose.valid);
  std::memset(&j.trajectory, 0, sizeof j.trajectory);
  std::memset(j.matrices, 0, sizeof j.matrices);
  j.run();
  const nalPose& d = j.w.skeleton.layout()->default_pose;
  EXPECT_EQ(std::memcmp(j.w.pose.valid, d.valid, sizeof d.valid), 0);
  EXPECT_EQ(std::memcmp(j.w.pose.data, d.data, j.w.skeleton.layout()->data_size), 0);
  EXPECT_EQ(std::memcmp(&j.trajectory, &nal_transform_identity, sizeof j.trajectory), 0);
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(j.matrices[b * 16 + i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(NalPoseJob, EvaluatesAndBlendsLayersAndBuildsMatrices) {
  pose_job_fixture j;
  instance_holder h(j.w.anims.anim());
  j.record.layer_count = 2;
  j.record.instance[0] = &h.instance;
  j.record.time[0] = 0.25f;  // frame 1: root x = 2, first extraction: the identity
  j.record.previous_time[0] = 0.25f;
  // Layer 1: a pose given as it is, the root at x = 6, weight 0.25.
  nalPose& l1 = j.layers[1];
  nal_mask_set(l1.valid, l1.layout->first_bits[NAL_POSE_FIELD_FK_POSITION]);
  nal_pose_element(&l1, NAL_POSE_FIELD_FK_POSITION, 0)[0] = 6.0f;
  j.record.weight[1] = 0.25f;
  j.run();
  EXPECT_NEAR(j.w.root_x(), 2.0f * 0.75f + 6.0f * 0.25f, 1e-4f);
  EXPECT_NEAR(j.trajectory.p[0], 0.0f, 1e-5f);
  EXPECT_NEAR(j.trajectory.q[3], 1.0f, 1e-5f);
  EXPECT_NEAR(j.matrices[12], 3.0f, 1e-4f);       // root translation
  EXPECT_NEAR(j.matrices[16 + 12], 3.0f, 1e-4f);  // child: animated at the root's place
  // The next step carries the root motion.
  j.record.previous_time[0] = 0.25f;
  j.record.time[0] = 0.5f;
  j.run();
  EXPECT_NEAR(j.trajectory.p[0], 1.0f, 1e-4f);
}

TEST(NalPoseJob, MoreThanTenLayersTakesTheFirstTen) {
  pose_job_fixture j;
  for (uint32_t i = 0; i < nal_pose_job_max_layers; ++i) {
    nalPose& l = j.layers[i];
    nal_mask_set(l.valid, l.layout->first_bits[NAL_POSE_FIELD_FK_POSITION]);
    nal_pose_element(&l, NAL_POSE_FIELD_FK_POSITION, 0)[0] = float(i);
    j.record.weight[i] = 1.0f;
  }
  j.record.layer_count = 12;  // the words after the tenth layer are the instances
  j.record.skip_matrices = 1;
  j.matrices[0] = 42.0f;
  j.run();
  EXPECT_NEAR(j.w.root_x(), 9.0f, 1e-5f);
  EXPECT_EQ(j.matrices[0], 42.0f);
}

}  // namespace
