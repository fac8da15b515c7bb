#include "render/trees/tree_render_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/trees/tree_manager.h"

namespace {

TEST(TreeFade, OpacityRisesFromTheFloorToOpaqueOverTheFadeRange) {
  struct row {
    float depth, opacity;
  } rows[] = {{0.0f, 0.25f}, {5.0f, 0.25f}, {10.0f, 0.25f}, {12.0f, 0.25f},
              {17.5f, 0.5f}, {24.0f, 14.0f / 15.0f}, {25.0f, 1.0f}, {30.0f, 1.0f}};
  for (const row& r : rows) EXPECT_FLOAT_EQ(tree_fade_opacity(r.depth), r.opacity) << r.depth;
}

// Trees of one variant placed by hand into its buckets, drawn into a fresh
// scene whose view is the identity (depth = the game z) and whose planes
// hold everything in.
class TreeGather : public ::testing::Test {
 protected:
  void SetUp() override {
    ngl_reset_frame();
    environment_frame_caches_reset();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    std::memset(static_cast<void*>(scene->frustum), 0, sizeof scene->frustum);
    scene->view.set_identity();
    scene->dirty = 0;  // keep these rather than the camera's
    tree_near_nodes().count = 0;
  }
  void TearDown() override {
    tree_near_nodes().count = 0;
    for (auto& b : model.buckets) b = {};
    environment_frame_caches_reset();
    ngl_reset_frame();
  }

  // A batch of trees at the given game-frame depths (z), in list order.
  void place(uint32_t bucket, void* region, const std::vector<float>& depths) {
    auto& list = trees.emplace_back(depths.size());
    for (size_t i = 0; i < depths.size(); ++i) {
      tree_instance& t = list[i];
      t.position[0] = 0.0f;
      t.position[1] = depths[i];  // tree y is the game's z
      t.position[2] = 0.0f;
      t.sphere[3] = 1.0f;
      t.next = i + 1 < depths.size() ? &list[i + 1] : nullptr;
    }
    model.buckets[bucket] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)), list.data(),
                             static_cast<uint32_t>(depths.size())};
  }
  void make_near(void* region) {
    tree_node_list& near = tree_near_nodes();
    near.nodes[near.count++] = region;
  }

  std::vector<tree_render_node*> nodes(const ngl_node_list& list) {
    std::vector<tree_render_node*> out;
    for (nglRenderNode* n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<tree_render_node*>(n));
    return out;
  }

  nglScene* scene = nullptr;
  tree_species model;
  std::vector<std::vector<tree_instance>> trees;
  int regions[4] = {};
};

TEST_F(TreeGather, EachBatchAddsItsFourOpaquePassesWithTheirKeys) {
  tree_species_gather_3d(model);
  EXPECT_EQ(scene->opaque.count, 0u);  // no batches, no nodes
  place(3, &regions[0], {40.0f});
  tree_species_gather_3d(model);
  const auto opaque = nodes(scene->opaque);
  ASSERT_EQ(opaque.size(), 4u);
  // Pushed at the head: the last added comes first.
  const tree_pass passes[] = {tree_pass::branches, tree_pass::fronds, tree_pass::billboards, tree_pass::leaves};
  const uint32_t keys[] = {0xD0000000u, 0xE0000000u, 0xC0000000u, 0xF0000000u};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(opaque[i]->pass, passes[i]);
    EXPECT_EQ(opaque[i]->key, keys[i]);
    EXPECT_EQ(opaque[i]->batch.region, &regions[0]);
    EXPECT_EQ(opaque[i]->batch.count, 1);
    EXPECT_EQ(opaque[i]->batch.translucent, 0u);
    EXPECT_NE(opaque[i]->batch.environment, nullptr);
    // Not near the hero: no opacities.
    EXPECT_EQ(opaque[i]->batch.opacity, nullptr);
  }
  EXPECT_EQ(scene->transparent.count, 0u);
  char label[64];
  EXPECT_GT(opaque[0]->describe(label, sizeof label), 0);
  EXPECT_STREQ(label, "SpeedTreeBranchesNode");
}

TEST_F(TreeGather, NearTreesFadeAndTheNearestFadingDepthKeysTheTranslucentLeaves) {
  place(0, &regions[0], {5.0f, 17.5f, 30.0f});
  place(1, &regions[1], {-12.0f});  // behind: the depth is absolute
  make_near(&regions[0]);
  make_near(&regions[1]);
  tree_species_gather_3d(model);
  const auto fading = nodes(scene->transparent);
  ASSERT_EQ(fading.size(), 2u);
  const tree_render_node* first = fading[1]->batch.region == &regions[0] ? fading[1] : fading[0];
  EXPECT_EQ(first->pass, tree_pass::leaves);
  EXPECT_EQ(first->batch.translucent, 1u);
  EXPECT_FLOAT_EQ(ngl_key_float(first->key), 5.0f);
  ASSERT_NE(first->batch.opacity, nullptr);
  EXPECT_FLOAT_EQ(first->batch.opacity[0], 0.25f);
  EXPECT_FLOAT_EQ(first->batch.opacity[1], 0.5f);
  EXPECT_FLOAT_EQ(first->batch.opacity[2], 1.0f);
  const tree_render_node* second = first == fading[0] ? fading[1] : fading[0];
  EXPECT_FLOAT_EQ(ngl_key_float(second->key), 12.0f);
  EXPECT_EQ(scene->opaque.count, 8u);
}

TEST_F(TreeGather, NearTreesAllPastTheFadeGetNoOpacitiesAndCulledTreesStayOpaque) {
  // One plane: x >= 0. The second tree stands far outside it.
  scene->frustum[0] = vector4(1, 0, 0, 0);
  place(0, &regions[0], {30.0f, 5.0f, 40.0f});
  trees.back()[1].position[0] = -50.0f;
  make_near(&regions[0]);
  tree_species_gather_3d(model);
  EXPECT_EQ(scene->transparent.count, 0u);
  for (const tree_render_node* n : nodes(scene->opaque)) EXPECT_EQ(n->batch.opacity, nullptr);

  // With a fading tree the culled one's entry is defined: fully opaque.
  environment_frame_caches_reset();
  ngl_reset_frame();
  scene = nglListBeginScene(0);
  std::memset(static_cast<void*>(scene->frustum), 0, sizeof scene->frustum);
  scene->frustum[0] = vector4(1, 0, 0, 0);
  scene->view.set_identity();
  scene->dirty = 0;
  trees.back()[0].position[1] = 17.5f;
  tree_species_gather_3d(model);
  const auto fading = nodes(scene->transparent);
  ASSERT_EQ(fading.size(), 1u);
  EXPECT_FLOAT_EQ(fading[0]->batch.opacity[0], 0.5f);
  EXPECT_FLOAT_EQ(fading[0]->batch.opacity[1], 1.0f);
}

TEST(TreeNearRegions, RegionsPastTheFifteenthAreIgnored) {
  tree_node_list& near = tree_near_nodes();
  near.count = 0;
  int regions[16];
  SpeedTreeManager::visitor_t v;
  for (int& r : regions) EXPECT_EQ(v.visit(&r), 0);
  EXPECT_EQ(v.visit(&regions[0]), 0);
  EXPECT_EQ(near.count, 15u);
  for (uint32_t i = 0; i < near.count; ++i) EXPECT_NE(near.nodes[i], &regions[15]);
  near.count = 0;
}

}  // namespace
