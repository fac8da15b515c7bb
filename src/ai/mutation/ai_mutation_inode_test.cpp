/*
 * Checks the mutation module on small skeletons, both as built by code and as read from a packed
 * image. The first fixture sets records through the module's setters, runs a frame and compares
 * bone matrices. The second builds image bytes, loads the module inside that buffer, hands it an
 * owner and calls the pass directly. The expected numbers follow from the rest pose, where the
 * hand is at (2, 2, 0) and the head at (0, 3, 0).
 */
#include "ai/mutation/ai_mutation_inode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/framework/actor_core/module_passes.h"
#include "ai/mutation/mutation_test_support.h"
#include "core/math/scalar/fast_math.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_values.h"

using namespace mutation_test;

namespace {

class MutationModule : public mutation_fixture {
 protected:
  void SetUp() override {
    mutation_fixture::SetUp();
    g_ = make_actor();
    ASSERT_NE(g_, nullptr);
    m_ = add_module(g_);
    ASSERT_NE(m_, nullptr);
  }
  vector3d render_scale() const {
    vector3d s;
    g_->get_render_scale(s);
    return s;
  }
  // Compares the matrices byte by byte, so even a rounding difference from an edit that was
  // applied and undone would show.
  bool pose_is_rest() const {
    for (uint32_t i = 0; i < g_->bone_matrices.count; ++i)
      if (std::memcmp(&g_->bone_matrices.data[i], &rest_matrix(g_, i), sizeof(matrix4x4)) != 0) return false;
    return true;
  }
  conglomerate* g_ = nullptr;
  ai_mutation_inode* m_ = nullptr;
};

TEST_F(MutationModule, TakesPartInThePostFramePassOnly) {
  EXPECT_EQ(m_->get_kind(), ai_inode_mutation);
  // Pass 0 is refused and pass 1 accepted, so the edits cannot run before the animation has posed
  // the bones.
  EXPECT_FALSE(module_pass_set_contains(module_frame_pass, m_));
  EXPECT_TRUE(module_pass_set_contains(module_post_frame_pass, m_));
  EXPECT_TRUE(m_->wants_frame(1));
  EXPECT_FALSE(m_->all_want_frame(0));
}

TEST_F(MutationModule, EmptyListsStillResetTheRenderScaleAndMarkThePass) {
  g_->set_render_scale(vector3d(2, 3, 4));
  frame(g_, 0.1f);
  // The tolerance of zero is meant: the scale is assigned and not computed, so it has to match
  // exactly.
  expect_near(render_scale(), vector3d(1, 1, 1), 0.0f);
  EXPECT_TRUE(mutation_pass_has_run());
  EXPECT_TRUE(pose_is_rest());
}

// The arm's record sorts before the spine's, yet the spine's (mode 2) acts
// first: the hand lands at (4, 2, 0); the other order would put it at
// (6.5, 2, 0) through the arm's already scaled matrix.
TEST_F(MutationModule, RecordsThatMoveDescendantsActFirst) {
  // The premise of the test. Were the spine's key the smaller one, plain list order would already
  // give the right result and prove nothing about the two rounds.
  ASSERT_LT(key("arm"), key("spine"));
  m_->set_scale(index_of(g_, "arm"), vector3d(1.5f, 1, 1), 0);
  m_->set_scale(index_of(g_, "spine"), vector3d(2, 1, 1), 2);
  ASSERT_EQ(m_->scale_records[0]->head.key, key("arm"));
  frame(g_, 0.1f);
  expect_near(position(g_, "hand"), vector3d(4, 2, 0));
  // Both edits meet in the arm's matrix: 2 from the spine times its own 1.5 gives 3.
  EXPECT_NEAR(row_length(bone(g_, "arm"), 0), 3.0f, 1e-5f);
}

TEST_F(MutationModule, CulledOrDisabledActorsAreLeftAlone) {
  m_->set_scale_anim(index_of(g_, "arm"), vector3d(0.5f, 0, 0), 2.0f, true, 0);
  m_->set_trans(index_of(g_, "head"), vector3d(0, 1, 0), false, false);
  // The first turn hides the actor with the module enabled; the second shows it again and disables
  // the module, so each condition is tested alone.
  for (int disabled = 0; disabled < 2; ++disabled) {
    if (disabled) {
      show(g_);
      m_->enabled = 0;
    } else {
      hide(g_);
    }
    g_->set_render_scale(vector3d(2, 2, 2));
    frame(g_, 0.5f);
    EXPECT_TRUE(mutation_pass_has_run());
    EXPECT_TRUE(pose_is_rest()) << disabled;
    // A phase still at 0 shows that the channels were not stepped, so an animation waits while its
    // actor is culled and does not jump ahead on return.
    EXPECT_EQ(m_->find_scale_record(key("arm"))->channels[0].phase, 0.0f) << disabled;
    expect_near(render_scale(), vector3d(2, 2, 2), 0.0f);
  }
  m_->enabled = 1;
  frame(g_, 0.5f);
  // Half a second of a 2 second period is a quarter turn, where the sine is 1: base 1 plus
  // amplitude 0.5 gives 1.5. The earlier frames must not have counted.
  EXPECT_NEAR(row_length(bone(g_, "arm"), 0), 1.5f, 1e-5f);
  expect_near(position(g_, "head"), vector3d(0, 4, 0));
}

// Keys outlive a skeleton: a record whose bone the new owner lacks is
// unbound and edits nothing, and binds again on the first skeleton.
TEST_F(MutationModule, RebindingFollowsTheOwnersSkeleton) {
  m_->set_scale(index_of(g_, "finger"), vector3d(2, 1, 1), 0);
  mutation_scale_record* r = m_->find_scale_record(key("finger"));
  ASSERT_TRUE(r->head.is_bound());
  EXPECT_EQ(r->head.bone, &bone(g_, "finger"));
  // Each row holds a name, the parent's index (-1 for the root) and a position. This skeleton
  // stops at the arm, so it has neither the finger nor its parent, the hand.
  const std::vector<bone_place> short_arm = {{"pelvis", -1, 0, 1, 0}, {"spine", 0, 0, 2, 0}, {"arm", 1, 1, 2, 0}};
  conglomerate* other = make_actor(short_arm, 0.0f, 0);
  ASSERT_NE(other, nullptr);
  m_->set_owner(core_of(other));
  EXPECT_FALSE(r->head.is_bound());
  EXPECT_EQ(r->head.parent, nullptr);
  // Runs the pass with the unbound record still in the list, which has to get by without a bone
  // matrix.
  m_->post_frame_advance(0.1f);
  m_->set_owner(core_of(g_));
  ASSERT_TRUE(r->head.is_bound());
  EXPECT_EQ(r->head.bone, &bone(g_, "finger"));
  EXPECT_EQ(r->head.parent, &bone(g_, "hand"));
  // The index has to be that of the first skeleton again, found by key and not left over from the
  // other owner.
  EXPECT_EQ(r->head.member_index, static_cast<uint16_t>(index_of(g_, "finger")));
}

// A module as the pack lies: read in place, its records' run-time words
// reset, then bound by its owner; released, it frees nothing of the block.
class LoadedMutationModule : public mutation_fixture {
 protected:
  void SetUp() override {
    mutation_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    bind_mutation_mash_classes();
    register_mash_classes();
    g_ = make_actor();
    ASSERT_NE(g_, nullptr);
  }
  void TearDown() override {
    // The module lies inside buffer_, so it has to be released before the buffer goes.
    if (loaded_ != nullptr) loaded_->release_members();
    loaded_ = nullptr;
    buffer_.reset();
    mutation_fixture::TearDown();
  }
  // The module read from the image; null when the read failed.
  ai_mutation_inode* load(const mutation_module_image& image) {
    const ai_module_block block = ai_module_block_image({ai_mutation_inode_desc(image)});
    std::vector<uint8_t> bytes = block.first;
    // The block comes in two parts that are joined in one buffer; first marks the boundary, so
    // that section 0 covers the first part and section 1 the rest.
    const uint32_t first = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), block.second.begin(), block.second.end());
    buffer_ = std::make_unique<fixture_buffer>(bytes);
    mash_info info(2, buffer_->data(), buffer_->size(), false);
    info.set_section(0, buffer_->data(), first);
    info.set_section(1, buffer_->data() + first, buffer_->size() - first);
    auto* m = mash_read_object<ai_mutation_inode>(info, nullptr, 0);
    // Returns before loaded_ is set, so TearDown does not release a module that failed to load.
    if (!info.ok() || m == nullptr) return nullptr;
    loaded_ = static_cast<ai_mutation_inode*>(mash_construct_loaded(m));
    return loaded_;
  }
  bool in_block(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= buffer_->data() && b < buffer_->data() + buffer_->size();
  }
  // A scale record that swings on x alone. With rate pi, half a second brings the sine to 1 and
  // the x scale to its peak of 1.5.
  static mutation_scale_image pulse(const char* name) {
    mutation_scale_image r;
    r.key = key(name);
    r.channels[0].amplitude = 0.5f;
    r.channels[0].rate = pi;
    r.child_mode = 3;
    return r;
  }
  conglomerate* g_ = nullptr;
  ai_mutation_inode* loaded_ = nullptr;
  std::unique_ptr<fixture_buffer> buffer_;
};

TEST_F(LoadedMutationModule, ReadsItsRecordsInPlaceAndBindsThemToItsOwner) {
  mutation_module_image image;
  // Listed in key order, arm before spine, as the lookup by bisection requires.
  image.scale = {pulse("arm"), pulse("spine")};
  mutation_trans_image lift;
  lift.key = key("head");
  for (auto& c : lift.channels) c = {0, 0, 6.2831855f, 0, 0};
  lift.channels[1].base = lift.channels[1].value = 1.0f;
  image.trans = {lift};
  mutation_morph_image morph;
  morph.key = key("hand");
  morph.low_scale[1] = -2.0f;
  image.morph = {morph};
  ai_mutation_inode* m = load(image);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->enabled, 1);
  EXPECT_EQ(m->blend_weight, 0.5f);
  ASSERT_EQ(m->scale_records.size(), 2u);
  ASSERT_EQ(m->trans_records.size(), 1u);
  ASSERT_EQ(m->morph_entries.size(), 1u);
  // The address inside the buffer shows that the record was used where it lay and not copied to
  // the heap.
  EXPECT_TRUE(in_block(m->scale_records[0]));
  for (const mutation_scale_record* r : m->scale_records) {
    EXPECT_EQ(r->head.bone, nullptr);
    EXPECT_EQ(r->head.parent, nullptr);
  }
  m->set_owner(core_of(g_));
  EXPECT_EQ(m->find_scale_record(key("arm"))->head.bone, &bone(g_, "arm"));
  // Stored as -2; set_owner clamps it, so the check has to come after that call.
  EXPECT_EQ(m->morph_entries[0]->low_scale.y, 0.0001f);
  m->post_frame_advance(0.5f);
  expect_near(position(g_, "hand"), vector3d(3, 2, 0));
  // The lift has a base of 1 on y and no amplitude, so the head goes from 3 to 4 whatever the time
  // step.
  expect_near(position(g_, "head"), vector3d(0, 4, 0));
}

TEST_F(LoadedMutationModule, ADisabledModuleLeavesThePoseAndItsChannels) {
  mutation_module_image image;
  image.enabled = 0;
  image.scale = {pulse("arm")};
  ai_mutation_inode* m = load(image);
  ASSERT_NE(m, nullptr);
  m->set_owner(core_of(g_));
  m->post_frame_advance(0.5f);
  expect_near(position(g_, "hand"), vector3d(2, 2, 0), 0.0f);
  EXPECT_EQ(m->scale_records[0]->channels[0].phase, 0.0f);
}

TEST_F(LoadedMutationModule, AStreamShorterThanItsCountsFailsTheLoad) {
  mutation_module_image image;
  image.scale = {pulse("arm")};
  // Claims 1000 records while the stream holds one, so reading has to stop at the end of the data
  // and report failure.
  image.scale_count_override = 1000;
  EXPECT_EQ(load(image), nullptr);
}

}  // namespace
