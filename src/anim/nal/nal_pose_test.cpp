/*
 * Writes a small skeleton and checks one bone record byte for byte along with the index tables
 * beside it, then takes two poses through init, copy and release. One pose owns its data and the
 * other uses the caller's buffer.
 */
#include "anim/nal/nal_pose.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/nal/nal_test_support.h"
#include "core/strings/string_hash.h"

namespace {

using namespace nal_test;

void put(uint8_t* bytes, size_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
void put_f(uint8_t* bytes, size_t at, float v) { std::memcpy(bytes + at, &v, 4); }

TEST(NalRecords, HandFilledBoneMatchesTheWrittenOne) {
  nal_skeleton_desc desc = five_bone_skeleton();
  desc.bones[2].axis = {0, 0, 1};
  desc.bones[2].base_rotation = {0, 0.6f, 0, 0.8f};
  desc.bones[2].default_position = {1.5f, -2, 0.25f, 0};
  bound_skeleton s = write_skeleton(desc);
  const nalBoneTable* table = nal_skeleton_bone_table(s.skeleton());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->bone_count, 5u);
  const nalBone& bone = table->bones[2];
  // The 64 bytes by hand: axis, base rotation, default position, parent,
  // name hash, name pointer.
  alignas(16) uint8_t hand[64] = {};
  put_f(hand, 8, 1.0f);
  // Base rotation starts at byte 16, so its y (0.6) lands at 20 and its w (0.8) at 28.
  put_f(hand, 20, 0.6f);
  put_f(hand, 28, 0.8f);
  put_f(hand, 32, 1.5f);
  put_f(hand, 36, -2.0f);
  put_f(hand, 40, 0.25f);
  put(hand, 48, 1);
  put(hand, 56, compute_string_hash("arm_l"));
  // Stops at 60 because the last four bytes are the name pointer, left null in the hand-made copy;
  // the text is compared instead.
  EXPECT_EQ(std::memcmp(&bone, hand, 60), 0);
  EXPECT_STREQ(bone.name, "arm_l");
  const nalBone* as_hand = reinterpret_cast<const nalBone*>(hand);
  EXPECT_EQ(as_hand->parent, 1);
  EXPECT_EQ(as_hand->name_hash, compute_string_hash("arm_l"));
  EXPECT_EQ(as_hand->base_rotation[3], 0.8f);
  // The tables around it.
  EXPECT_EQ(table->mirror_partners[2], 3u);
  // Pairing is one-way: only the left arm names a partner.
  EXPECT_EQ(table->mirror_partners[3], nal_no_partner);
  EXPECT_EQ(table->quaternion_elements[4], 4);
  // Axis elements are numbered among axis bones alone: bones 2 and 3 take 0 and 1, the root -1.
  EXPECT_EQ(table->axis_elements[0], -1);
  EXPECT_EQ(table->axis_elements[3], 1);
  EXPECT_EQ(table->axis_bones[1], 3u);
}

TEST(NalRecords, PoseInitCopyAndRelease) {
  bound_skeleton s = write_skeleton(five_bone_skeleton());
  nalPose a, b;
  nalPoseInit(&a, s.layout(), nullptr);
  EXPECT_NE(a.owns, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 16, 0u);
  alignas(16) float buffer[2048];
  // Non-zero bytes first, so the zero check below passes only if init clears the buffer.
  std::memset(buffer, 0xFF, sizeof buffer);
  nalPoseInit(&b, s.layout(), buffer);
  EXPECT_EQ(b.owns, 0u);
  EXPECT_EQ(buffer[0], 0.0f);  // cleared
  a.data[3] = 4.5f;
  nal_mask_set(a.valid, 7);
  nalPoseCopy(&b, &a);
  EXPECT_EQ(buffer[3], 4.5f);
  EXPECT_TRUE(nal_mask_test(b.valid, 7));
  nalPoseRelease(&a);
  nalPoseRelease(&b);
  EXPECT_EQ(a.data, nullptr);
}

}  // namespace
