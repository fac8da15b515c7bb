// The aim IK's records: frames from a conglomerate's facing, the copies and
// resets, the crawl IK's surface point, and bind positions read by bone name
// from the character's skeleton (the biped test rig).
#include "anim/ik/aim/aim_ik_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/model/entity_test_support.h"

namespace {

void expect_near(const vector3d& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(aim_ik_records, ResetsAndCopies) {
  aim_ik_rig rig;
  std::memset(static_cast<void*>(&rig), 0x5A, sizeof rig);
  ik_rig_reset(rig);
  for (int16_t b : rig.bones) EXPECT_EQ(static_cast<uint16_t>(b), 65534u);
  EXPECT_EQ(rig.no_arm_pivots, 1);
  EXPECT_EQ(rig.bones_found, 0);
  EXPECT_EQ(rig.spare_flags[0] | rig.spare_flags[1], 0);
  EXPECT_EQ(rig.owner, nullptr);

  aim_ik_range range{3, 4};
  ik_range_reset(range);
  EXPECT_EQ(range.min, -1.0f);
  EXPECT_EQ(range.max, 1.0f);

  aim_ik_frame a{reinterpret_cast<conglomerate*>(0x1234), 7, -2, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  aim_ik_frame b{};
  ik_joint_record_copy(b, a);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

  aim_ik_twist_record t{reinterpret_cast<conglomerate*>(0x99), 3, 4, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.6f, 0.8f},
                        -2, 11};
  aim_ik_twist_record u{};
  ik_limb_record_copy(u, t);
  EXPECT_EQ(std::memcmp(&t, &u, sizeof t), 0);
}

TEST(aim_ik_records, SurfacePointTakesTheDirectionsCrossedAndTheHeadroomAsTheDifference) {
  crawl_surface_frame f{};
  entity_base* crawler = reinterpret_cast<entity_base*>(0x40);
  ik_target_record(f, vector3d(1, 2, 3), 0.8f, 0.3f, vector3d(0, 0, 1), vector3d(0, 1, 0), crawler);
  expect_near(f.position, 1, 2, 3);
  expect_near(f.forward, 0, 0, 1);  // direction 1
  expect_near(f.up, 0, 1, 0);       // direction 2
  EXPECT_FLOAT_EQ(f.body_height, 0.3f);
  EXPECT_FLOAT_EQ(f.headroom, 0.5f);
  EXPECT_EQ(f.owner, crawler);
}

class aim_ik_records_rig : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    rig_.release();
    world_fixture::TearDown();
  }
  biped_rig_test::biped rig_;
};

// The owner turned a quarter about y (z row along +x) and tipped: the frame
// comes out orthonormal with forward its z row.
TEST_F(aim_ik_records_rig, FramesFromTheOwnersFacingOrAGivenForward) {
  conglomerate* g = rig_.load();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->world_po, nullptr);
  matrix4x4_from_vectors(*g->world_po, vector3d(0, 0, -1), vector3d(0.2f, 1, 0), vector3d(2, 0, 0),
                         vector3d(5, 0, 0));
  aim_ik_frame f{g, aim_ik_no_bone, aim_ik_no_bone, {}, {}, {}};
  orthonormal_frame_from_owner(f);
  expect_near(f.forward, 1, 0, 0);
  expect_near(f.side, 0, 0, 1);  // forward x up
  expect_near(f.up, 0, 1, 0);

  // A given forward keeps the owner's up row.
  g->world_po->m[1][0] = 0.0f;
  orthonormal_frame_from_forward(f, vector3d(0, 0, -3));
  expect_near(f.forward, 0, 0, -1);
  expect_near(f.side, 1, 0, 0);
  expect_near(f.up, 0, 1, 0);

  aim_ik_frame none{nullptr, 1, 2, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  orthonormal_frame_from_owner(none);  // no owner: left as it is
  expect_near(none.forward, 9, 9, 9);
}

TEST_F(aim_ik_records_rig, BindPositionsByBoneNameAreTheOffsetsFromTheParent) {
  conglomerate* g = rig_.load();
  ASSERT_NE(g, nullptr);
  aim_ik_rig rig;
  ik_rig_reset(rig);
  vector3d p(7, 7, 7);
  EXPECT_FALSE(find_bone_bind_position(rig, compute_string_hash("head_ik_target"), &p)) << "no conglomerate";
  rig.owner = g;
  ASSERT_TRUE(find_bone_bind_position(rig, compute_string_hash("head_ik_target"), &p));
  expect_near(p, 0, 0, 0.3f);
  ASSERT_TRUE(find_bone_bind_position(rig, compute_string_hash("BIP01 L UPPERARM"), &p));
  expect_near(p, 0.15f, 0, 0);
  EXPECT_TRUE(find_bone_bind_position(rig, compute_string_hash("lhand_ik_fwd"), nullptr));
  p = vector3d(7, 7, 7);
  EXPECT_FALSE(find_bone_bind_position(rig, compute_string_hash("BIP01 TAIL"), &p));
  expect_near(p, 7, 7, 7);
  g->skeleton = nullptr;
  EXPECT_FALSE(find_bone_bind_position(rig, compute_string_hash("head_ik_target"), &p));
}

// Bones stored without their name text go by "0x%08X" of their id.
TEST_F(aim_ik_records_rig, ABoneWithoutTextIsFoundByItsHexName) {
  conglomerate* g = rig_.load();
  ASSERT_NE(g, nullptr);
  nal_skeleton_desc desc = biped_rig_skeleton();
  desc.bone_names = false;
  const nal_memory_image image = nal_write_skeleton(desc);
  g->skeleton = image.at<nalSkeleton>(image.record);
  const uint32_t id = compute_string_hash("BIP01 HEAD");
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  vector3d p(7, 7, 7);
  EXPECT_FALSE(find_bone_bind_position(g, id, &p));
  ASSERT_TRUE(find_bone_bind_position(g, compute_string_hash(text), &p));
  expect_near(p, 0, 0.1f, 0);
}

}  // namespace
