// The pose handed to a conglomerate loaded from a pack image: skeleton bones
// land in their slots, the extra matrices follow under their parents, and
// nothing outside the conglomerate's tables is read or written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <memory>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/pose_handover.h"
#include "anim/nal/nal_data.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

using namespace controller_test;

namespace {

constexpr uint16_t end = bone_link_end;
constexpr uint32_t slot_count = 5;
constexpr uint32_t pose_bones = 4;

// Slot s starts at (0, 100 + s, 0) so an untouched slot is recognisable.
conglomerate_image_contents skinned(bool further_tables) {
  conglomerate_image_contents c;
  c.base.id = 7000;
  c.base.flags = entity_base::flag_visible;
  c.base.position[0] = 10;
  for (uint32_t s = 0; s < slot_count; ++s)
    c.bone_matrices.push_back(image_matrix_at(0, 100.0f + static_cast<float>(s), 0));
  c.has_skeleton = true;
  c.bones = {{100, 0, 0, 0, -1, 1, end},
             {200, 1, 0, 1, 0, end, 2},
             {300, 2, 0, 2, 0, end, 3},
             {400, 3, 0, 3, 0, end, 4},
             {500, 4, 0, 4, 0, end, end}};
  if (!further_tables) return c;
  // Bone 0 -> slot 2, bone 1 none, bone 2 -> slot 0, bone 3 -> slot 9 (past
  // the bone matrices), bone 4 -> slot 4 (past the pose's bones).
  c.has_bone_slots = true;
  c.bone_slots = {2, -1, 0, 9, 4};
  // Extra 0 at slot 1 alone; extra 1 at slot 3 under slot 2; extra 2 at a
  // slot past the bone matrices.
  c.has_extra_matrices = true;
  c.extra_matrices = {image_matrix_at(0, 0, 1), image_matrix_at(0, 0, 2), image_matrix_at(0, 0, 3)};
  c.has_extra_slots = true;
  c.extra_slots = {1, 3, 200};
  c.has_extra_parents = true;
  c.extra_parents = {255, 2, 0};
  return c;
}

vector3d position_of(const matrix4x4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

bool same(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class pose_handover_conglomerate : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The pose: bone i at (10 + i, 0, 0); bone 0 also turned a quarter about
    // y (its x axis along -z, its z axis along x).
    for (uint32_t i = 0; i < pose_bones; ++i) {
      pose_[i].set_identity();
      pose_[i].m[3][0] = 10.0f + static_cast<float>(i);
    }
    pose_[0].m[0][0] = 0.0f;
    pose_[0].m[0][2] = -1.0f;
    pose_[0].m[2][0] = 1.0f;
    pose_[0].m[2][2] = 0.0f;
    table_.key = 0;
    table_.bone_count = pose_bones;
    table_.trajectory_bone = -1;
    skeleton_.tables = reinterpret_cast<nalKeyedRecord*>(&table_);
  }
  void TearDown() override {
    if (h_.controller) h_.controller->skeleton = nullptr;
    h_.release();
    if (g_) {
      if (g_->extension) g_->extension->als = nullptr;
      g_->release_members();
    }
    world_fixture::TearDown();
  }

  conglomerate* load(const conglomerate_image_contents& c) {
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    g_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    if (!g_) return nullptr;
    h_.create(g_, nullptr, 0);
    if (!h_.controller) return nullptr;
    h_.controller->skeleton = &skeleton_;
    h_.controller->pose_job.bone_matrices = &pose_[0].m[0][0];
    // This frame's root motion: a step of (1, 0, 2).
    float* t = h_.controller->root_transform;
    t[0] = t[1] = t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 1.0f;
    t[5] = 0.0f;
    t[6] = 2.0f;
    t[7] = 0.0f;
    return g_;
  }
  vector3d slot(uint32_t s) const { return position_of(g_->bone_matrices.data[s]); }
  vector3d where() const {
    vector3d p;
    g_->get_abs_position(p);
    return p;
  }
  void give_logic_system() {
    als_.object = reinterpret_cast<als::animation_logic_system*>(&system_);
    g_->ensure_extension()->als = &als_;
  }

  matrix4x4 pose_[pose_bones];
  nalBoneTable table_{};
  nalSkeleton skeleton_{};
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* g_ = nullptr;
  animation_controller_handle h_{nullptr};
  als_holder als_{};
  int system_ = 0;
};

// The further tables' bytes, by hand: with only the bone-to-slot map present,
// the data stream ends with its 8-byte reference and 16-byte vector header
// (zeros) and its five i16 entries, and the prefix stream with its marker,
// its count 5, the three absent markers and the absent attachment items.
TEST(pose_handover_conglomerate_image, TheBoneToSlotMapIsWrittenAsASharedI16Table) {
  conglomerate_image_contents c;
  c.has_bone_slots = true;
  c.bone_slots = {2, -1, 0, 9, 4};
  const std::vector<uint8_t> image = conglomerate_image_write(c);
  uint32_t data_end = 0;
  std::memcpy(&data_end, &image[8], 4);
  ASSERT_LT(data_end, image.size());
  const std::vector<uint8_t> prefix(image.begin() + data_end, image.end());
  ASSERT_GE(prefix.size(), 12u);
  const std::vector<uint8_t> prefix_tail(prefix.end() - 8, prefix.end());
  EXPECT_EQ(prefix_tail, (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}));
  size_t marker = prefix.size() - 9;
  while (marker > 0 && prefix[marker] == 0) --marker;
  EXPECT_EQ(prefix[marker], 0xAF);
  EXPECT_LT(prefix.size() - 8 - marker, 5u) << "the count follows its marker, aligned to 4";

  size_t last = data_end - 1;
  while (last > 0 && image[last] == 0) --last;
  ASSERT_GE(last, 9u + 24u);
  const std::vector<uint8_t> entries(image.begin() + static_cast<std::ptrdiff_t>(last) - 8,
                                     image.begin() + static_cast<std::ptrdiff_t>(last) + 2);
  EXPECT_EQ(entries, (std::vector<uint8_t>{2, 0, 0xFF, 0xFF, 0, 0, 9, 0, 4, 0}));
  for (size_t i = last - 8 - 24; i < last - 8; ++i) EXPECT_EQ(image[i], 0) << "reference and header at " << i;
}

TEST_F(pose_handover_conglomerate, BonesGoToTheirSlotsAndExtrasFollowTheirParentsWithinTheTables) {
  ASSERT_NE(load(skinned(true)), nullptr);
  ASSERT_EQ(g_->bone_matrices.size(), slot_count);
  h_.apply_pose(false);

  EXPECT_TRUE(same(slot(0), {12, 0, 0})) << "bone 2";
  EXPECT_TRUE(same(slot(1), {0, 0, 1})) << "extra 0 without a parent";
  EXPECT_TRUE(same(slot(2), {10, 0, 0})) << "bone 0";
  EXPECT_EQ(g_->bone_matrices.data[2].m[2][0], 1.0f) << "bone 0 keeps its turn";
  // Extra 1 under slot 2 (bone 0, turned): its (0, 0, 2) turns onto x, then
  // bone 0's position is added.
  EXPECT_TRUE(same(slot(3), {12, 0, 0})) << "extra 1 under slot 2";
  EXPECT_EQ(g_->bone_matrices.data[3].m[0][2], -1.0f) << "extra 1 takes its parent's turn";
  EXPECT_TRUE(same(slot(4), {0, 104, 0})) << "bone 4 is past the pose's bones";

  // Without a logic system the root motion moves it, timed for a conglomerate.
  EXPECT_TRUE(same(where(), {11, 0, 2}));
  const motion_record* m = g_->get_motion_record();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->active);
  EXPECT_FLOAT_EQ(m->duration, root_motion_time_conglomerate);
}

TEST_F(pose_handover_conglomerate, WithALogicSystemItGetsItsBonesButIsNotMoved) {
  ASSERT_NE(load(skinned(true)), nullptr);
  give_logic_system();
  h_.apply_pose(false);
  EXPECT_TRUE(same(slot(2), {10, 0, 0}));
  EXPECT_TRUE(same(slot(3), {12, 0, 0}));
  EXPECT_TRUE(same(where(), {10, 0, 0}));
  const motion_record* m = g_->get_motion_record();
  EXPECT_TRUE(m == nullptr || !m->active);
}

TEST_F(pose_handover_conglomerate, WithoutItsSlotTablesTheBonesStayAndItStillMoves) {
  ASSERT_NE(load(skinned(false)), nullptr);
  h_.apply_pose(false);
  for (uint32_t s = 0; s < slot_count; ++s)
    EXPECT_TRUE(same(slot(s), {0, 100.0f + static_cast<float>(s), 0})) << "slot " << s;
  EXPECT_TRUE(same(where(), {11, 0, 2}));
}

}  // namespace
