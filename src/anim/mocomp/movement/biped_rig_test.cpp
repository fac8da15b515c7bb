// The biped rig as tests use it: every bone and marker that the motion
// compensators and the IK look up resolves in the loaded conglomerate at its
// bind placement, the feet stand at the heights asked for, and the rig's
// skeleton carries the same bones with their offsets as bind positions.
#include "anim/mocomp/movement/biped_rig_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entity/model/entity_test_support.h"

namespace {

const char* const looked_up[] = {
    "BIP01", "BIP01 PELVIS", "BIP01 SPINE", "BIP01 SPINE1", "BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD",
    "BIP01 L CLAVICLE", "BIP01 R CLAVICLE", "BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L FOREARM",
    "BIP01 R FOREARM", "BIP01 L FORETWIST", "BIP01 R FORETWIST", "BIP01 L HAND", "BIP01 R HAND",
    "BIP01 L THIGH", "BIP01 R THIGH", "BIP01 L CALF", "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT",
    "BIP01 PROP L HAND", "BIP01 PROP R HAND", "SPINE PIVOT", "SPINE1 PIVOT", "SPINE2 PIVOT", "HEAD PIVOT",
    "BIP01 L CLAVICLE PIVOT", "BIP01 R CLAVICLE PIVOT", "BIP01 L UPPERARM PIVOT", "BIP01 R UPPERARM PIVOT",
    "lhand_ik_up", "lhand_ik_fwd", "rhand_ik_up", "rhand_ik_fwd", "BONE L EYE", "BONE R EYE",
    "head_ik_target", "SYNC", "SYNC1", "SYNC2", "SYNC3", "SYNC4", "SYNC5", "SYNC6", "SYNC7", "SYNC8", "SYNC9"};

bool near(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

class biped_rig_load : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    rig_.release();
    world_fixture::TearDown();
  }
  biped_rig_test::biped rig_;
};

TEST_F(biped_rig_load, EveryLookedUpNameResolvesAtItsBindPlacement) {
  ASSERT_NE(rig_.load({}, {3, 1, -2}), nullptr);
  for (const char* name : looked_up) {
    SCOPED_TRACE(name);
    ASSERT_GE(rig_.index_of(name), 0);
    vector3d p;
    ASSERT_TRUE(rig_.world_position(name, p));
    const vector3d b = rig_.bind_position(name);
    EXPECT_TRUE(near(p, vector3d(b.x + 3, b.y + 1, b.z - 2))) << p.x << " " << p.y << " " << p.z;
  }
  // The parents are the rig's: the head hangs from the neck.
  EXPECT_EQ(rig_.get()->get_member_parent_index(rig_.index_of("BIP01 HEAD")), rig_.index_of("BIP01 NECK"));
  EXPECT_EQ(rig_.get()->get_member_parent_index(rig_.index_of("BIP01")), -1);
}

TEST_F(biped_rig_load, FeetStandAtTheHeightsAsked) {
  struct row {
    float left, right;
  } rows[] = {{0.08f, 0.08f}, {0.0f, 0.2f}, {0.3f, -0.1f}};
  for (const row& r : rows) {
    biped_rig_options o;
    o.left_foot_height = r.left;
    o.right_foot_height = r.right;
    ASSERT_NE(rig_.load(o, {0, 5, 0}), nullptr);
    vector3d l, rf;
    ASSERT_TRUE(rig_.world_position("BIP01 L FOOT", l));
    ASSERT_TRUE(rig_.world_position("BIP01 R FOOT", rf));
    EXPECT_NEAR(l.y, 5 + r.left, 1e-5f);
    EXPECT_NEAR(rf.y, 5 + r.right, 1e-5f);
    EXPECT_GT(l.x, 0.0f);  // the left side is +x
    EXPECT_LT(rf.x, 0.0f);
  }
}

TEST_F(biped_rig_load, OmittedBonesAndTheirChildrenAreMissing) {
  biped_rig_options o;
  o.omit = {"SYNC1", "BIP01 L HAND"};
  ASSERT_NE(rig_.load(o), nullptr);
  EXPECT_LT(rig_.index_of("SYNC1"), 0);
  EXPECT_LT(rig_.index_of("BIP01 L HAND"), 0);
  EXPECT_LT(rig_.index_of("lhand_ik_up"), 0);
  EXPECT_LT(rig_.index_of("BIP01 PROP L HAND"), 0);
  EXPECT_GE(rig_.index_of("SYNC2"), 0);
  EXPECT_GE(rig_.index_of("BIP01 R HAND"), 0);
}

TEST_F(biped_rig_load, PlacedBonesMoveWithTheirChildren) {
  biped_rig_options o;
  o.place = {{"BIP01 HEAD", {0, 0.2f, 0}}};
  ASSERT_NE(rig_.load(o), nullptr);
  vector3d head, target;
  ASSERT_TRUE(rig_.world_position("BIP01 HEAD", head));
  ASSERT_TRUE(rig_.world_position("head_ik_target", target));
  EXPECT_NEAR(head.y, 1.75f, 1e-5f);
  EXPECT_TRUE(near(target, vector3d(head.x, head.y, head.z + 0.3f)));
}

// The skeleton image: the same bones in rig order, named, with parents and
// their offsets from the parent as default positions.
TEST(biped_rig_skeleton, BonesCarryNamesParentsAndBindOffsets) {
  biped_rig_options o;
  o.right_foot_height = 0.0f;
  const nal_memory_image image = biped_rig_skeleton_image(o);
  const auto* s = image.at<nalSkeleton>(image.record);
  const auto* table = reinterpret_cast<const nalBoneTable*>(s->tables);
  ASSERT_NE(table, nullptr);
  const auto bones = biped_rig_bones(o);
  ASSERT_EQ(table->bone_count, bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    const nalBone& b = table->bones[i];
    SCOPED_TRACE(bones[i].name);
    ASSERT_NE(b.name, nullptr);
    EXPECT_STREQ(b.name, bones[i].name.c_str());
    EXPECT_EQ(b.name_hash, compute_string_hash(bones[i].name.c_str()));
    EXPECT_EQ(b.parent, bones[i].parent);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.default_position[k], bones[i].offset[k]);
  }
  for (const char* name : looked_up) EXPECT_GE(biped_rig_find(bones, name), 0) << name;
  // The hand reference markers point up and forward from the hand.
  const auto& up = bones[static_cast<size_t>(biped_rig_find(bones, "lhand_ik_up"))];
  EXPECT_EQ(bones[static_cast<size_t>(up.parent)].name, "BIP01 L HAND");
  EXPECT_GT(up.offset[1], 0.0f);
  EXPECT_NEAR(biped_rig_position(bones, biped_rig_find(bones, "BIP01 R FOOT"))[1], 0.0f, 1e-6f);
}

}  // namespace

namespace {

// Contents a test changed before loading: here a turned and moved entity,
// whose bones follow its world transform.
TEST_F(biped_rig_load, ChangedContentsLoadWithTheRigsBones) {
  conglomerate_image_contents c = biped_rig_conglomerate({}, 0xB1B02, {1, 0, 0});
  c.base.flags = entity_base::flag_visible;
  conglomerate* g = rig_.load_image(c);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->id, 0xB1B02u);
  // A quarter turn about y (x axis to -z, z axis to x) at (1, 0, 0).
  matrix4x4_from_vectors(*g->world_po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(1, 0, 0));
  vector3d sync;
  ASSERT_TRUE(rig_.world_position("SYNC", sync));
  EXPECT_TRUE(near(sync, vector3d(1.5f, 0, 0))) << sync.x << " " << sync.y << " " << sync.z;
}

}  // namespace
