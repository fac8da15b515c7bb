#include "ai/mutation/mutation_bone_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/mutation/mutation_test_support.h"

using namespace mutation_test;

namespace {

class MutationBoneEdits : public mutation_fixture {
 protected:
  void SetUp() override {
    mutation_fixture::SetUp();
    g_ = make_actor();
    ASSERT_NE(g_, nullptr);
  }
  mutation_scale_record scale(const char* name, const vector3d& s, uint32_t mode) {
    mutation_scale_record r;
    r.head.bind(g_, static_cast<uint16_t>(index_of(g_, name)));
    r.head.key = key(name);
    r.set_bases(s);
    for (mutation_channel& c : r.channels) c.value = c.base;
    r.child_mode = mode;
    return r;
  }
  mutation_trans_record move(const char* name, const vector3d& o, bool absolute, bool children) {
    mutation_trans_record r;
    r.head.bind(g_, static_cast<uint16_t>(index_of(g_, name)));
    r.set_bases(o);
    for (mutation_channel& c : r.channels) c.value = c.base;
    r.absolute = absolute ? 1 : 0;
    r.affect_children = children ? 1 : 0;
    return r;
  }
  conglomerate* g_ = nullptr;
};

TEST_F(MutationBoneEdits, ScaleThresholdsAndSmallestFactor) {
  const struct {
    float sx;
    float x_length;
  } rows[] = {{1.008f, 1.0f}, {1.011f, 1.011f}, {-0.5f, 0.0001f}, {0.0f, 0.0001f}};
  for (const auto& r : rows) {
    restore_rest_pose(g_);
    scale("arm", vector3d(r.sx, 1, 1), 0).apply(g_);
    EXPECT_FLOAT_EQ(row_length(bone(g_, "arm"), 0), r.x_length) << r.sx;
    EXPECT_FLOAT_EQ(row_length(bone(g_, "arm"), 1), 1.0f) << r.sx;
    expect_near(position(g_, "arm"), vector3d(1, 2, 0));
    expect_near(position(g_, "hand"), vector3d(2, 2, 0));
  }
}

// A record that names a member entity binds to nothing and edits nothing.
TEST_F(MutationBoneEdits, AMemberEntityRecordStaysUnbound) {
  mutation_scale_record r = scale("prop", vector3d(2, 2, 2), 1);
  EXPECT_FALSE(r.head.is_bound());
  r.apply(g_);
  for (uint32_t i = 0; i < g_->bone_matrices.count; ++i)
    EXPECT_EQ(std::memcmp(&g_->bone_matrices.data[i], &rest_matrix(g_, i), sizeof(matrix4x4)), 0);
}

TEST_F(MutationBoneEdits, ChildModesPlaceTheDescendants) {
  // Mode 3: the child twice as far along the scaled axis with its axes kept;
  // the grandchild moves by the same amount.
  scale("arm", vector3d(2, 1, 1), 3).apply(g_);
  expect_near(position(g_, "hand"), vector3d(3, 2, 0));
  expect_near(position(g_, "finger"), vector3d(4, 2, 0));
  EXPECT_FLOAT_EQ(row_length(bone(g_, "hand"), 0), 1.0f);

  // Mode 1: the subtree keeps its pose relative to the bone and stretches.
  restore_rest_pose(g_);
  scale("arm", vector3d(2, 1, 1), 1).apply(g_);
  expect_near(position(g_, "hand"), vector3d(3, 2, 0));
  expect_near(position(g_, "finger"), vector3d(5, 2, 0));
  EXPECT_FLOAT_EQ(row_length(bone(g_, "finger"), 0), 2.0f);

  // Mode 0 and modes past 3: the bone alone.
  for (uint32_t mode : {0u, 7u}) {
    restore_rest_pose(g_);
    scale("arm", vector3d(2, 1, 1), mode).apply(g_);
    expect_near(position(g_, "hand"), vector3d(2, 2, 0));
    EXPECT_FLOAT_EQ(row_length(bone(g_, "hand"), 0), 1.0f);
  }
  // A bone without children is scaled alone in every mode.
  for (uint32_t mode : {1u, 2u, 3u}) {
    restore_rest_pose(g_);
    scale("finger", vector3d(2, 1, 1), mode).apply(g_);
    EXPECT_FLOAT_EQ(row_length(bone(g_, "finger"), 0), 2.0f);
    expect_near(position(g_, "hand"), vector3d(2, 2, 0));
  }
}

TEST_F(MutationBoneEdits, ModeTwoScalesEveryDescendantInItsOwnFrame) {
  // The hand turned about z and tilted: its axes are not the arm's.
  matrix4x4& hand = bone(g_, "hand");
  matrix4x4_from_axis_angle(hand, vector3d_unit(vector3d(0.3f, 0.2f, 1.0f)), 0.9f);
  po_set_position(hand, vector3d(2, 2, 0));
  scale("arm", vector3d(1.6f, 0.7f, 1.25f), 2).apply(g_);
  for (const char* name : {"hand", "finger"}) {
    EXPECT_NEAR(row_length(bone(g_, name), 0), 1.6f, 1e-5f) << name;
    EXPECT_NEAR(row_length(bone(g_, name), 1), 0.7f, 1e-5f) << name;
    EXPECT_NEAR(row_length(bone(g_, name), 2), 1.25f, 1e-5f) << name;
  }
  expect_near(position(g_, "hand"), vector3d(2.6f, 2, 0));
}

// The inverse taken of a matrix before an edit is the orthonormal one, also
// when an earlier edit scaled it: the arm already 2 long in x, scaled again
// by 1.5 with mode 1, puts the hand at (7, 2, 0) (a true inverse would give
// (2.5, 2, 0)).
TEST_F(MutationBoneEdits, TheOrthonormalInverseIsUsedOnScaledMatrices) {
  scale("arm", vector3d(2, 1, 1), 0).apply(g_);
  scale("arm", vector3d(1.5f, 1, 1), 1).apply(g_);
  expect_near(position(g_, "hand"), vector3d(7, 2, 0));
}

TEST_F(MutationBoneEdits, TranslationThresholdsAndChildren) {
  const struct {
    float o;
    bool moves;
  } rows[] = {{0.005f, false}, {0.006f, true}};
  for (const auto& r : rows) {
    restore_rest_pose(g_);
    move("arm", vector3d(r.o, r.o, r.o), false, true).apply(g_);
    const float d = r.moves ? r.o : 0.0f;
    expect_near(position(g_, "arm"), vector3d(1 + d, 2 + d, d), 1e-6f);
    expect_near(position(g_, "finger"), vector3d(3 + d, 2 + d, d), 1e-6f);
    expect_near(position(g_, "head"), vector3d(0, 3, 0), 0.0f);
  }
  restore_rest_pose(g_);
  move("arm", vector3d(0.01f, 0, 0), false, true).apply(g_);
  expect_near(position(g_, "arm"), vector3d(1, 2, 0), 0.0f);
  // Without affect children only the bone moves.
  move("arm", vector3d(0, 1, 0), false, false).apply(g_);
  expect_near(position(g_, "arm"), vector3d(1, 3, 0), 0.0f);
  expect_near(position(g_, "hand"), vector3d(2, 2, 0), 0.0f);
}

TEST_F(MutationBoneEdits, AnOffsetFollowsTheParentAxes) {
  // The spine scaled by 2 in y: an offset of (0, 1, 0) moves the arm 2 up.
  scale("spine", vector3d(1, 2, 1), 0).apply(g_);
  move("arm", vector3d(0, 1, 0), false, false).apply(g_);
  expect_near(position(g_, "arm"), vector3d(1, 4, 0));
}

TEST_F(MutationBoneEdits, AbsoluteModeLandsOnTheWorldPoint) {
  // The actor stands at (10, 0, 0).
  move("arm", vector3d(12, 5, 1), true, true).apply(g_);
  expect_near(world_position(g_, "arm"), vector3d(12, 5, 1));
  expect_near(world_position(g_, "hand"), vector3d(13, 5, 1));
  // Already there: d = 0, and the children are not moved.
  bone(g_, "hand").m[3][1] = 9.0f;
  move("arm", vector3d(12, 5, 1), true, true).apply(g_);
  expect_near(world_position(g_, "hand"), vector3d(13, 9, 1));
}

// Links that lead round end the walk after as many bones as the skeleton
// holds, with a report, on every walker.
TEST(MutationSubtreeWalks, LinksThatLeadRoundEndTheWalk) {
  // Bone 1's sibling is bone 1, and bone 2's first child is bone 0.
  bone_record bones[3] = {{10, 0, 0, 0, -1, 1, bone_link_end},
                          {20, 1, 0, 1, 0, 2, 1},
                          {30, 2, 0, 2, 1, 0, bone_link_end}};
  const skeleton_view view{bones, 3, 0, 3};
  matrix4x4 identity;
  identity.set_identity();
  const int walkers = 4;
  for (int w = 0; w < walkers; ++w) {
    matrix4x4 m[3];
    for (matrix4x4& x : m) x.set_identity();
    matrix4x4 bigger = identity;
    bigger.m[0][0] = 2.0f;
    switch (w) {
      case 0: skeleton_translate_subtree(view, m, 1, vector3d(1, 0, 0)); break;
      case 1: skeleton_transform_subtree(view, m, 1, identity, bigger); break;
      case 2: skeleton_scale_subtree(view, m, 1, identity, bigger, vector3d(2, 1, 1)); break;
      default: skeleton_move_children(view, m, 1, identity, bigger); break;
    }
    SUCCEED() << "walker " << w << " returned";
  }
  // The translation visits at most three bones in all.
  matrix4x4 m[3];
  for (matrix4x4& x : m) x.set_identity();
  skeleton_translate_subtree(view, m, 1, vector3d(1, 0, 0));
  EXPECT_LE(m[0].m[3][0] + m[1].m[3][0] + m[2].m[3][0], 3.0f);
}

}  // namespace
