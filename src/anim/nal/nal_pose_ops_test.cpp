/*
 * Checks blending, remapping and mirroring on small generated skeletons, with expected values
 * worked out by hand. Poses are built through owned_pose, which pairs each write with its valid
 * bit, so a test controls which elements count as present. The remap and mirror fixtures fill in
 * just the instance fields those operations read, while one remap test goes through a real
 * evaluation.
 */
#include "anim/nal/nal_pose_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "anim/nal/nal_decoder.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"

namespace {

using namespace nal_test;

// Owns a zeroed pose for the length of a scope. Do not copy one: both copies would point to the
// same block and release it twice.
struct owned_pose {
  nalPose pose;
  explicit owned_pose(const nalPoseLayout* layout) { nalPoseInit(&pose, layout, nullptr); }
  ~owned_pose() { nalPoseRelease(&pose); }
  float* at(int field, uint32_t e) { return nal_pose_element(&pose, field, e); }
  void valid(int field, uint32_t e) { nal_mask_set(pose.valid, pose.layout->first_bits[field] + e); }
  bool is_valid(int field, uint32_t e) const { return nal_mask_test(pose.valid, pose.layout->first_bits[field] + e); }
  // Writes just the floats listed, then marks the element valid. Three values leave the fourth
  // float alone, which is where the sparse fields keep their id.
  void set(int field, uint32_t e, std::initializer_list<float> v) {
    std::copy(v.begin(), v.end(), at(field, e));
    valid(field, e);
  }
  // The id is stored as raw bits in the fourth float, so it goes through memcpy rather than a
  // conversion. Call it after set or fill_random, since a four-float write would replace it.
  void set_id(int field, uint32_t e, uint32_t id) { std::memcpy(at(field, e) + 3, &id, 4); }
  uint32_t id(int field, uint32_t e) {
    uint32_t v;
    std::memcpy(&v, at(field, e) + 3, 4);
    return v;
  }
};

// Fills the whole data block, not just the elements, and marks each element valid. The seed makes
// the values the same on each run.
void fill_random(owned_pose& p, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (uint32_t i = 0; i < p.pose.layout->data_size / 4; ++i) p.pose.data[i] = u(rng);
  for (uint32_t i = 0; i < p.pose.layout->total; ++i) nal_mask_set(p.pose.valid, i);
}

TEST(NalPoseBlend, WeightsByValidityFloorOffsetFromBAndAnglesAcrossPi) {
  bound_skeleton s = write_skeleton(five_bone_skeleton());
  owned_pose a(s.layout()), b(s.layout()), out(s.layout());
  a.set(NAL_POSE_FIELD_FK_POSITION, 0, {1, 2, 3, 0});
  b.set(NAL_POSE_FIELD_FK_POSITION, 0, {3, 4, 5, 0});
  a.set(NAL_POSE_FIELD_FK_POSITION, 1, {9, 9, 9, 0});  // only in A
  b.set(NAL_POSE_FIELD_FK_POSITION, 2, {7, 7, 7, 0});  // only in B
  a.set(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0, {-3.0f});
  b.set(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0, {3.0f});
  // Far apart on purpose: any mixing of the two floor offsets would show, as the result must be 20
  // for each t.
  a.set(NAL_POSE_FIELD_FLOOR_OFFSET, 0, {10.0f});
  b.set(NAL_POSE_FIELD_FLOOR_OFFSET, 0, {20.0f});
  a.set(NAL_POSE_FIELD_FK_QUATERNION, 0, {0, 0, 0, 1});
  b.set(NAL_POSE_FIELD_FK_QUATERNION, 0, {0, 0.70710677f, 0, 0.70710677f});
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    nalPoseBlend(&out.pose, t, &a.pose, &b.pose);
    SCOPED_TRACE(t);
    // Held by both poses, so it moves linearly from 1 to 3: 1.5 at t = 0.25.
    EXPECT_FLOAT_EQ(out.at(NAL_POSE_FIELD_FK_POSITION, 0)[0], 1 + 2 * t);
    EXPECT_FLOAT_EQ(out.at(NAL_POSE_FIELD_FK_POSITION, 1)[0], 9);
    EXPECT_FLOAT_EQ(out.at(NAL_POSE_FIELD_FK_POSITION, 2)[0], 7);
    EXPECT_TRUE(out.is_valid(NAL_POSE_FIELD_FK_POSITION, 1) && out.is_valid(NAL_POSE_FIELD_FK_POSITION, 2));
    // Neither pose set element 3, so the union of the masks must leave it clear.
    EXPECT_FALSE(out.is_valid(NAL_POSE_FIELD_FK_POSITION, 3));
    EXPECT_EQ(*out.at(NAL_POSE_FIELD_FLOOR_OFFSET, 0), 20.0f);
    // -3 and +3 meet across pi: A's angle is taken 2 pi further.
    EXPECT_NEAR(*out.at(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0), (-3.0f + 6.2831855f) * (1 - t) + 3.0f * t, 1e-5f);
  }
  nalPoseBlend(&out.pose, 0.5f, &a.pose, &b.pose);
  // B is a 90 degree turn about y and A is none. The ratio y / w is the tangent of half the angle,
  // so the check does not depend on the quaternion's length.
  const float* q = out.at(NAL_POSE_FIELD_FK_QUATERNION, 0);
  EXPECT_NEAR(q[1] / q[3], std::tan(3.14159265f / 8), 1e-3f);  // halfway: 45 degrees about y
  // Into A itself: an element only B holds still comes from B alone.
  nalPoseBlend(&a.pose, 0.25f, &a.pose, &b.pose);
  // A's own element 2 is zero. If the weights were taken after the mask became the union, it would
  // look held by both and give 0.75 * 0 + 0.25 * 7 = 1.75.
  EXPECT_FLOAT_EQ(a.at(NAL_POSE_FIELD_FK_POSITION, 2)[0], 7);
  EXPECT_FLOAT_EQ(a.at(NAL_POSE_FIELD_FK_POSITION, 1)[0], 9);
  // 0.75 * 1 + 0.25 * 3 = 1.5.
  EXPECT_FLOAT_EQ(a.at(NAL_POSE_FIELD_FK_POSITION, 0)[0], 1.5f);
}

TEST(NalPoseBlend, SparseIdsMergeAndTrajectoryFollowsB) {
  bound_skeleton s = write_skeleton(five_bone_skeleton());
  owned_pose a(s.layout()), b(s.layout());
  // Elements of this field are matched by id, not by slot: id 3 sits in slot 1 of A but slot 0 of
  // B.
  const int fc = NAL_POSE_FIELD_FK_ERROR_CORRECTION;
  a.set(fc, 0, {1, 1, 1}), a.set_id(fc, 0, 1);
  a.set(fc, 1, {2, 2, 2}), a.set_id(fc, 1, 3);
  b.set(fc, 0, {4, 4, 4}), b.set_id(fc, 0, 3);
  b.set(fc, 1, {8, 8, 8}), b.set_id(fc, 1, 5);
  b.set(NAL_POSE_FIELD_FK_TRAJECTORY, 0, {0, 0, 0, 1, 5, 6, 7, 1});
  a.set(NAL_POSE_FIELD_FK_TRAJECTORY, 0, {0, 0, 0, 1, 1, 1, 1, 1});
  // Blend into A itself: its corrections are read before they are written.
  nalPoseBlend(&a.pose, 0.5f, &a.pose, &b.pose);
  // Two output slots: ids 1 and 3 (blended); id 5 finds no room.
  EXPECT_EQ(a.id(fc, 0), 1u);
  EXPECT_EQ(a.at(fc, 0)[0], 1.0f);
  EXPECT_EQ(a.id(fc, 1), 3u);
  // Id 3 is in both poses: 0.5 * 2 + 0.5 * 4 = 3.
  EXPECT_EQ(a.at(fc, 1)[0], 3.0f);
  // An even mix of 1 and 5 would give 3; the trajectory is B's as it stands.
  EXPECT_EQ(a.at(NAL_POSE_FIELD_FK_TRAJECTORY, 0)[4], 5.0f);

  owned_pose c(s.layout()), d(s.layout()), out(s.layout());
  c.set(fc, 0, {1, 1, 1}), c.set_id(fc, 0, 2);
  d.set(fc, 0, {4, 4, 4}), d.set_id(fc, 0, 0);
  // The uneven t would expose any weighting: the 4 would turn into 3.6 and the 1 into 0.1.
  nalPoseBlend(&out.pose, 0.9f, &c.pose, &d.pose);
  // Ids in one pose only survive unweighted, in ascending order.
  EXPECT_EQ(out.id(fc, 0), 0u);
  EXPECT_EQ(out.at(fc, 0)[0], 4.0f);
  EXPECT_EQ(out.id(fc, 1), 2u);
  EXPECT_EQ(out.at(fc, 1)[0], 1.0f);
}

TEST(NalPoseBlend, TrajectoryOnly) {
  bound_skeleton s = write_skeleton(five_bone_skeleton());
  owned_pose a(s.layout()), b(s.layout()), out(s.layout());
  a.set(NAL_POSE_FIELD_FK_TRAJECTORY, 0, {0, 0, 0, 1, 0, 0, 0, 1});
  // The same rotation as A's with its sign flipped, next to a translation that does differ.
  b.set(NAL_POSE_FIELD_FK_TRAJECTORY, 0, {0, 0, 0, -1, 4, 8, 0, 1});
  // Set in A so that a blend of the whole pose would carry a 1 into out, which starts zeroed.
  a.set(NAL_POSE_FIELD_FK_POSITION, 0, {1, 1, 1, 0});
  nalPoseBlendTrajectory(&out.pose, 0.25f, &a.pose, &b.pose);
  const float* t = out.at(NAL_POSE_FIELD_FK_TRAJECTORY, 0);
  // A quarter of the way from 0 to 4, and below from 0 to 8.
  EXPECT_FLOAT_EQ(t[4], 1.0f);
  EXPECT_FLOAT_EQ(t[5], 2.0f);
  EXPECT_NEAR(std::fabs(t[3]), 1.0f, 1e-5f);  // -q is the same rotation: the shorter arc
  EXPECT_EQ(out.at(NAL_POSE_FIELD_FK_POSITION, 0)[0], 0.0f);  // nothing else is touched
}

// Two skeletons of different size and a directory that lists the source one, whose transport maps
// lead to the smaller layout. The directory points at the fixture's own listed array, so the
// fixture must stay where it was built.
struct remap_fixture {
  nal_skeleton_desc src_desc = five_bone_skeleton();
  nal_skeleton_desc dst_desc;
  bound_skeleton src, dst;
  const nalSkeleton* listed[1];
  nalTransportDirectory directory{};
  remap_fixture() {
    dst_desc.name = "small";
    dst_desc.bones.resize(3);
    for (int b = 0; b < 3; ++b) dst_desc.bones[b].name = "d" + std::to_string(b);
    dst_desc.counts[NAL_POSE_FIELD_FK_ERROR_CORRECTION] = 2;
    dst_desc.counts[NAL_POSE_FIELD_FLOOR_OFFSET] = 1;
    // Indexed by destination element and holding the source element: 0 reads source 2, 2 reads
    // source 0, and 0xFFFFFFFF leaves element 1 without a source.
    src_desc.transport_maps[NAL_POSE_FIELD_FK_POSITION] = {2, 0xFFFFFFFFu, 0};
    src_desc.transport_maps[NAL_POSE_FIELD_FK_QUATERNION] = {4, 3, 0xFFFFFFFFu};
    // Indexed by the source's bone id.
    src_desc.transport_maps[NAL_POSE_FIELD_FK_ERROR_CORRECTION] = {0xFFFFFFFFu, 4, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    src = write_skeleton(src_desc);
    dst = write_skeleton(dst_desc);
    // The lookup goes by the key hash of the source pose's layout, so the source skeleton is the
    // one listed, not the destination.
    listed[0] = src.skeleton();
    directory.skeletons = listed;
    directory.count = 1;
  }
};

TEST(NalPoseRemap, MappedElementsCopyAndUnmappedOnesLoseTheirBit) {
  remap_fixture fx;
  alignas(16) nalAnim anim{};
  anim.skeleton = fx.src.skeleton();
  nalAnimInstance instance{};
  instance.anim = &anim;
  instance.directory = &fx.directory;
  owned_pose from(fx.src.layout()), to(fx.dst.layout());
  fill_random(from, 3);
  const int fc = NAL_POSE_FIELD_FK_ERROR_CORRECTION;
  // The random fill also overwrote the id bits, so real bone ids go in afterwards.
  from.set_id(fc, 0, 1);
  from.set_id(fc, 1, 3);
  // Starts out valid, so the checks below can tell that the bit was taken away while the value
  // stayed.
  to.set(NAL_POSE_FIELD_FK_POSITION, 1, {5, 5, 5, 5});
  nalPoseRemap(&instance, &from.pose, &to.pose);
  EXPECT_EQ(std::memcmp(to.at(NAL_POSE_FIELD_FK_POSITION, 0), from.at(NAL_POSE_FIELD_FK_POSITION, 2), 16), 0);
  EXPECT_EQ(std::memcmp(to.at(NAL_POSE_FIELD_FK_POSITION, 2), from.at(NAL_POSE_FIELD_FK_POSITION, 0), 16), 0);
  EXPECT_EQ(to.at(NAL_POSE_FIELD_FK_POSITION, 1)[0], 5.0f);  // kept, but no longer valid
  EXPECT_FALSE(to.is_valid(NAL_POSE_FIELD_FK_POSITION, 1));
  EXPECT_TRUE(to.is_valid(NAL_POSE_FIELD_FK_POSITION, 0));
  EXPECT_EQ(std::memcmp(to.at(NAL_POSE_FIELD_FK_QUATERNION, 0), from.at(NAL_POSE_FIELD_FK_QUATERNION, 4), 16), 0);
  EXPECT_FALSE(to.is_valid(NAL_POSE_FIELD_FK_QUATERNION, 2));
  // Sparse: source ids 1 and 3 become 4 and 0, inserted in ascending order.
  EXPECT_EQ(to.id(fc, 0), 0u);
  // Source slot 1 has id 3, which maps to 0 and therefore comes first; slot 0 has id 1, which maps
  // to 4.
  EXPECT_EQ(to.at(fc, 0)[0], from.at(fc, 1)[0]);
  EXPECT_EQ(to.id(fc, 1), 4u);
  EXPECT_EQ(to.at(fc, 1)[0], from.at(fc, 0)[0]);
  EXPECT_TRUE(to.is_valid(fc, 0) && to.is_valid(fc, 1));
  // Default fields copy positionally.
  EXPECT_EQ(*to.at(NAL_POSE_FIELD_FLOOR_OFFSET, 0), *from.at(NAL_POSE_FIELD_FLOOR_OFFSET, 0));
  // Without a matching skeleton nothing is taken.
  fx.directory.count = 0;
  // The bits set by the first remap must go, as a failed lookup clears the whole mask.
  nalPoseRemap(&instance, &from.pose, &to.pose);
  EXPECT_FALSE(to.is_valid(NAL_POSE_FIELD_FK_POSITION, 0));
}

// Evaluates one frame into the animation's own layout and then into the smaller one. The native
// result is the reference, so this checks the remapping and not the decoded values.
TEST(NalPoseRemap, EvaluatingIntoAnotherLayoutRemaps) {
  remap_fixture fx;
  nal_anim_desc a = all_animated(fx.src_desc, "remapped");
  uint32_t n = nal_anim_channel_count(fx.src_desc, a);
  a.frames = random_frames(n, 4, 9);
  bound_anims anims = write_and_bind(fx.src_desc, fx.src, {a});
  instance_holder holder(anims.anim(), &fx.directory);
  owned_pose native(fx.src.layout()), other(fx.dst.layout());
  nalAnimInstanceEvaluateFrame(&holder.instance, 3, &native.pose);
  nalAnimInstanceEvaluateFrame(&holder.instance, 3, &other.pose);  // the cached frame, remapped
  EXPECT_EQ(std::memcmp(other.at(NAL_POSE_FIELD_FK_POSITION, 0), native.at(NAL_POSE_FIELD_FK_POSITION, 2), 16), 0);
  EXPECT_FALSE(other.is_valid(NAL_POSE_FIELD_FK_POSITION, 1));
}

// The least that nalPoseMirror needs: an instance whose animation has a skeleton. By default the
// pair of bones 2 and 3 is named from one side; mutual makes bone 3 name its partner as well,
// which has to happen before the skeleton is written. The instance points into the fixture, so do
// not copy it.
struct mirror_fixture {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton;
  alignas(16) nalAnim anim{};
  nalAnimInstance instance{};
  explicit mirror_fixture(bool mutual = false) {
    if (mutual) desc.bones[3].mirror_partner = "arm_l";
    skeleton = write_skeleton(desc);
    anim.skeleton = skeleton.skeleton();
    instance.anim = &anim;
  }
};

TEST(NalPoseMirror, SelfPairsAndOneSidedPairs) {
  mirror_fixture fx;
  owned_pose p(fx.skeleton.layout());
  const int fq = NAL_POSE_FIELD_FK_QUATERNION, fp = NAL_POSE_FIELD_FK_POSITION, fa = NAL_POSE_FIELD_FK_AXIS1_ROTATION;
  for (uint32_t b = 0; b < 5; ++b) {
    // Bone b holds (b + 1) times (1, 2, 3, 4), so a wrong source bone, component or sign each
    // gives a different number.
    float f = float(b + 1);
    p.set(fq, b, {f, 2 * f, 3 * f, 4 * f});
    p.set(fp, b, {f, 2 * f, 3 * f, 4 * f});
  }
  p.set(fa, 0, {0.5f});
  p.set(fa, 1, {-0.25f});
  nalPoseMirror(&fx.instance, &p.pose);
  // Element 3 starts as (4, 8, 12, 16), so its mirrored quaternion (-4, 8, -12, 16) is expected in
  // element 2. Comparison is exact because mirroring does no rounding.
  struct row {
    int field;
    uint32_t element;
    float expected[4];
  } rows[] = {
      {fq, 0, {2, 1, 4, 3}},       // root: (y, x, w, z)
      {fq, 1, {-2, 4, -6, 8}},     // self-mirrored: (-x, y, -z, w)
      {fq, 2, {-4, 8, -12, 16}},   // left takes the right's, mirrored
      {fq, 3, {-3, 6, -9, 12}},    // and the right the left's
      {fq, 4, {5, 10, 15, 20}},    // keep flag
      {fp, 0, {-1, 2, 3, 4}},      // root and trajectory bone: -x
      {fp, 1, {2, -4, 6, 8}},      // other self-mirrored bones: -y
      {fp, 2, {-4, 8, 12, 16}},
      {fp, 3, {-3, 6, 9, 12}},
      {fp, 4, {5, -10, 15, 20}},
  };
  for (const row& r : rows)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.at(r.field, r.element)[c], r.expected[c]) << r.field << "/" << r.element;
  // The two angles belong to the paired bones, so they change places and keep their signs.
  EXPECT_EQ(*p.at(fa, 0), -0.25f);  // exchanged unchanged
  EXPECT_EQ(*p.at(fa, 1), 0.5f);
}

TEST(NalPoseMirror, TwiceRestoresAndAMutualPairIsExchangedTwice) {
  for (bool mutual : {false, true}) {
    mirror_fixture fx(mutual);
    owned_pose p(fx.skeleton.layout()), original(fx.skeleton.layout());
    fill_random(p, 17);
    // Taken before the first mirror, as the reference for both comparisons.
    nalPoseCopy(&original.pose, &p.pose);
    nalPoseMirror(&fx.instance, &p.pose);
    // The 32 bytes compared are quaternion elements 2 and 3, the two halves of the pair.
    if (mutual) {
      // Both bones name each other: visiting each swaps the pair back.
      EXPECT_EQ(std::memcmp(p.at(NAL_POSE_FIELD_FK_QUATERNION, 2), original.at(NAL_POSE_FIELD_FK_QUATERNION, 2), 32), 0);
      EXPECT_EQ(*p.at(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0), *original.at(NAL_POSE_FIELD_FK_AXIS1_ROTATION, 0));
    }
    nalPoseMirror(&fx.instance, &p.pose);
    // Holds for both kinds of pair: a one-sided pair is exchanged once per call and returns on the
    // second, a mutual one is already back after each call.
    EXPECT_EQ(std::memcmp(p.pose.data, original.pose.data, fx.skeleton.layout()->data_size), 0) << mutual;
  }
}

}  // namespace
