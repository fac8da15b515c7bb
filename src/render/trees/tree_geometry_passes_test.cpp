/*
 * Runs the tree passes against a recording test device and checks the logged draws, the values
 * left in the effect parameters and the cached render states. The fixture loads one species with
 * two trees and clears the log last, so a test sees just the draws it causes. Tests then alter the
 * scene, the batch or the species and render again, clearing the log between steps where counts
 * must not add up. Parameter values persist between renders, which lets a sentinel written
 * beforehand show whether a pass touched a parameter.
 */
#include "render/trees/tree_geometry_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/named_hash.h"
#include "d3d9/d3d9_test_device.h"
#include "fixtures/city/tree_collection_writer.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_effect.h"
#include "render/trees/tree_effect_test_support.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_render_lists.h"

namespace {

// One species loaded on a device with the tree effect bound, and a batch of
// its trees in one region, drawn into a scene whose planes hold everything
// in. The stand-in kit shows geometry level 0 at a level of detail of 1 and
// only billboards at 0.
class TreePasses : public d3d9_test::device_test {
 protected:
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    // Must follow the base SetUp and precede the loading, as the species' buffers are made on this
    // device.
    nglDevice = device_;
    ngl_reset_frame();
    // The leaf angles are cached in a global; forgetting them keeps a direction seen by an earlier
    // test from being reused.
    tree_leaf_camera_forget();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    // A zero plane gives a distance of 0 plus the tree's radius, which is not negative, so no tree
    // is culled.
    std::memset(static_cast<void*>(scene->frustum), 0, sizeof scene->frustum);
    scene->view.set_identity();
    scene->world_to_target.set_identity();
    scene->dirty = 0;
    // The address of a plain int stands in for a texture: the passes compare the target with null
    // and do not read through it.
    scene->colour_target = reinterpret_cast<nglTexture*>(&fake_target);

    // Static so that the storage outlives SetUp, and assigned anew so that flags and values left
    // by the previous test are gone.
    static fx_memory m;
    m = fx_memory();
    effect = tree_effect_build(m);

    model_text = text_bytes(tree_model_text({}));
    species = manager.load_species_from("tree1", 0, model_text.data(), static_cast<uint32_t>(model_text.size()));
    // A fatal failure here returns from SetUp and the test body is not run, though TearDown still
    // is.
    ASSERT_NE(species, nullptr);
    ASSERT_NE(species->buffers, nullptr);
    tree_effect_bind_parameters(*species, effect);
    manager.create_instance_pool();
    // The trees are created at x 0 and x 1, both turned 90 degrees and scaled by 1.5.
    for (int i = 0; i < 2; ++i)
      ASSERT_NE(manager.create_instance(species, &region, vector3d(static_cast<float>(i), 0.0f, 5.0f), 90.0f, 1.5f),
                nullptr);
    // New trees go to the head of the bucket, so batch.first is the one created last, at x 1.
    batch.first = species->buckets[0].first;
    batch.count = static_cast<int32_t>(species->buckets[0].count);
    d3d9_control_clear_log();
  }
  void TearDown() override {
    // The table is global, so a scene left in it would make a later test's scene count as a shadow
    // map.
    for (nglScene*& s : shadow_scenes) s = nullptr;
    // The manager and the vertex declarations let go of their device objects while the device
    // still exists, hence before the base TearDown.
    manager.reset();
    tree_vertex_declarations_release();
    ngl_reset_frame();
    nglDevice = nullptr;
    d3d9_test::device_test::TearDown();
  }

  // Reads the parameter's own storage, so it shows the last value written, whichever tree or pass
  // wrote it.
  const float* value(uint32_t handle) { return static_cast<const float*>(species->effect.parameters[handle]->value); }
  nglFXPass* pass_of(const char* technique) { return nglFXFindTechnique(effect, named_hash(technique))->passes; }
  std::vector<d3d9_draw_snapshot> draws() { return d3d9_control_current_frame().draws; }
  // No pass here is expected to write -7, so finding it afterwards means the parameter was left
  // alone.
  void poison(uint32_t handle) { nglFXSetVectorParam(species->effect.parameters[handle], -7.0f, -7.0f, -7.0f, -7.0f); }

  int fake_target = 0;
  int region = 0;
  nglScene* scene = nullptr;
  nglFXEffect* effect = nullptr;
  SpeedTreeManager manager;
  std::vector<uint8_t> model_text;
  tree_species* species = nullptr;
  // Zeroed, so by default there is no opacity array, environment or horizon and the batch is not
  // translucent.
  tree_batch_record batch{};
};

TEST_F(TreePasses, BranchesDrawTheLevelsStripForEachTreeInViewWithTheFrondLevelsAlphaTest) {
  // The second tree is outside the one plane (x >= 0.5, radius aside).
  scene->frustum[0] = vector4(1.0f, 0.0f, 0.0f, 0.5f + 10.0f);
  // At x 20 the first tree is 9.5 inside the plane. The other, created at x 0, is 10.5 outside and
  // is culled as long as its radius is smaller than that.
  batch.first->position[0] = 20.0f;
  tree_render_node node;
  node.pass = tree_pass::branches;
  node.model = species;
  node.batch = batch;
  // Renders through the list node, so its choice of pass is exercised along with the drawing.
  node.render();

  const auto d = draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].indexed);
  EXPECT_EQ(d[0].primitive, D3DPT_TRIANGLESTRIP);
  // A strip of n indices makes n - 2 triangles.
  EXPECT_EQ(d[0].primitives, species->buffers->branch_index_counts[0] - 2u);
  EXPECT_EQ(d[0].vertices, species->geometry.branches.vertex_count);
  EXPECT_EQ(d[0].streams[0], species->buffers->branch_vertices);
  EXPECT_EQ(d[0].indices, species->buffers->branch_indices[0]);
  EXPECT_EQ(d[0].declaration, tree_vertex_format_get(tree_format_branch).declaration);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::cull_mode], 2u);  // clockwise
  tree_kit_lod_values lod;
  batch.first->kit().get_lod_values(lod, -1.0f);
  EXPECT_FLOAT_EQ(value(tree_param_alpha_test_value)[0], tree_branch_alpha_test(lod) / 255.0f);
  // The drawn tree's own constants, in tree space.
  EXPECT_FLOAT_EQ(value(tree_param_tree_pos)[0], 20.0f);
  EXPECT_FLOAT_EQ(value(tree_param_tree_pos)[3], 90.0f / 57.29578f);
  EXPECT_FLOAT_EQ(value(tree_param_tree_scale)[0], 1.5f);
  EXPECT_FLOAT_EQ(value(tree_param_wind_matrix_offset)[0], static_cast<float>(batch.first->wind_group));
  // Lit with the floors of the instance lighting (a dark species).
  EXPECT_EQ(value(tree_param_diffuse)[0], 2.0f);
  EXPECT_EQ(value(tree_param_ambient)[0], 0.35f);
}

TEST(TreeBranchAlpha, TheBranchesTakeTheFrondLevelsValue) {
  tree_kit_lod_values lod;
  lod.branch_alpha = 40.0f;
  lod.frond_alpha = 120.0f;
  // The two alphas differ so that the result shows which one was taken.
  EXPECT_EQ(tree_branch_alpha_test(lod), 120.0f);
}

TEST_F(TreePasses, FrondsDrawWithThePassAlphaTestAndNoCulling) {
  tree_render_fronds(*species, batch);
  const auto d = draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].primitives, species->buffers->frond_index_counts[0] - 2u);
  EXPECT_EQ(d[0].streams[0], species->buffers->frond_vertices);
  EXPECT_EQ(pass_of("fronds")->alpha_test_enable, 1u);
  // The pass flag stays on while the device state is off, because draw_fronds disables the test
  // after beginning the pass.
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_test_enable], 0u);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::cull_mode], 1u);
}

TEST_F(TreePasses, AShadowMapDrawsBranchesAtTheirLevelAndFrondsAndLeavesAtLevelZeroUnlit) {
  shadow_scenes[0] = scene;  // its colour target is the shadow map
  EXPECT_FALSE(tree_scene_is_colour(scene));
  poison(tree_param_diffuse);
  poison(tree_param_light_dir);
  tree_render_branches(*species, batch);
  // The trees stay at a level of detail of 1, where the kit shows geometry. Being forced to 0
  // would leave no draws.
  EXPECT_EQ(draws().size(), 2u) << "branches keep their own level";
  EXPECT_EQ(value(tree_param_diffuse)[0], -7.0f) << "no lighting in a depth scene";
  EXPECT_EQ(value(tree_param_light_dir)[0], -7.0f);
  d3d9_control_clear_log();
  tree_render_fronds(*species, batch);
  tree_render_leaves(*species, batch);
  EXPECT_EQ(draws().size(), 0u) << "level 0 shows no fronds or leaves";
  // The fronds were turned down before draw_fronds reached the line that sets the flag.
  EXPECT_EQ(pass_of("frondsdepth")->alpha_test_enable, 0u);
  // Each tree's level is back after the draw.
  for (tree_instance* t = batch.first; t != nullptr; t = t->next) EXPECT_EQ(t->kit().lod_level(), 1.0f);

  // A depth scene without any target draws the branches at level 0 too.
  shadow_scenes[0] = nullptr;
  // The shadow slot has to be cleared as well: while the scene is listed there, branches keep
  // their own level with or without a target.
  scene->colour_target = nullptr;
  d3d9_control_clear_log();
  tree_render_branches(*species, batch);
  EXPECT_EQ(draws().size(), 0u);
}

TEST_F(TreePasses, LeavesSplitByOpacityBetweenTheOpaqueAndTheFadingNode) {
  float opacity[2] = {0.0f, 0.0f};
  // List order: the last created tree comes first.
  opacity[0] = 1.0f;
  opacity[1] = 0.25f;
  batch.opacity = opacity;
  // A sentinel: the 0.0 expected below must then come from the leaf prologue.
  nglFXSetFloatParam(species->effect.parameters[tree_param_opacity], -1.0f);
  tree_render_leaves(*species, batch);
  auto d = draws();
  ASSERT_EQ(d.size(), 1u) << "the opaque node draws the tree at 1.0 only";
  EXPECT_EQ(d[0].primitive, D3DPT_TRIANGLELIST);
  EXPECT_EQ(d[0].primitives, 2u * species->buffers->leaf_counts[0]);
  EXPECT_EQ(value(tree_param_opacity)[0], 0.0f);
  EXPECT_EQ(pass_of("leaves")->alpha_test_enable, 1u);

  d3d9_control_clear_log();
  batch.translucent = 1;
  scene->colour_target = nullptr;  // the fading node's technique holds in a depth scene too
  tree_render_leaves(*species, batch);
  d = draws();
  EXPECT_EQ(d.size(), 0u) << "a depth scene draws the leaves at level 0";
  // The opacity is written before culling and level selection, so it arrives even though nothing
  // was drawn. The tree at 1.0 is skipped before that write.
  EXPECT_EQ(value(tree_param_opacity)[0], 0.25f);
  // With no cards to draw, draw_leaves does not reach the line that sets the flag; the same batch
  // sets it once the colour target is back.
  EXPECT_EQ(pass_of("leavestranslucent")->alpha_test_enable, 0u);
  scene->colour_target = reinterpret_cast<nglTexture*>(&fake_target);
  tree_render_leaves(*species, batch);
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_EQ(pass_of("leavestranslucent")->alpha_test_enable, 1u);
  // The fading node keeps its own technique in the depth scene, so the depth one was not touched.
  EXPECT_EQ(pass_of("leavesdepth")->alpha_test_enable, 0u);
}

TEST_F(TreePasses, TheLeafPassSetsItsCardConstantsAndClampsAStraightDownPitch) {
  scene->camera_forward = vector4(0.0f, -3.0f, 0.0f, 0.0f);  // not normalised
  tree_render_leaves(*species, batch);
  const float* angles = value(tree_param_camera_angles);
  EXPECT_FALSE(std::isnan(angles[1]));
  // The direction has length 3 and no horizontal part, yet the angles must be finite, with the
  // pitch held at 45 degrees, about 0.785 radians.
  EXPECT_NEAR(angles[1], 45.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_EQ(value(tree_param_leaf_cards_active)[0], 1.0f);
  EXPECT_EQ(value(tree_param_leaf_angle_scalars)[0], 0.4f);
  EXPECT_EQ(value(tree_param_leaf_angle_scalars)[2], 0.0f);
  // The card corners, transposed: the first column is the first corner.
  const float* square = value(tree_param_leaf_unit_square);
  EXPECT_EQ(square[0 * 4 + 0], 0.0f);
  EXPECT_EQ(square[1 * 4 + 0], 0.5f);
  EXPECT_EQ(square[2 * 4 + 0], 0.5f);
  // Row 1, column 2 is the second coordinate of the third corner; row 2, column 3 below is the
  // third coordinate of the fourth.
  EXPECT_EQ(square[1 * 4 + 2], -0.5f);
  EXPECT_EQ(square[2 * 4 + 3], -0.5f);
  // Without a horizon the default pair.
  EXPECT_EQ(value(tree_param_horizon_proj_u)[0], 0.0f);
}

TEST_F(TreePasses, ATreesLightingSampleLightsItAboveTheFloors) {
  tree_lighting& l = species->lighting;
  // Starts from zeros so that just the fields set below shape the result.
  std::memset(&l, 0, sizeof l);
  l.diffuse[1] = 3.0f;
  l.ambient[1] = 0.5f;
  l.lit_start = 0.0f;
  l.lit_end = 1.0f;
  l.lit_scale = 1.0f;
  // The temporary vector lives until the end of the full expression, so the pointer is valid for
  // the call.
  tree_set_instance_lighting_from_sample(*species, std::vector<uint8_t>{0, 0, 255, 0}.data());
  // Lit 1.0 of the diffuse over the whole shade.
  EXPECT_FLOAT_EQ(value(tree_param_diffuse)[1], 3.5f);
  EXPECT_FLOAT_EQ(value(tree_param_ambient)[1], 0.5f);
  tree_set_instance_lighting_from_sample(*species, std::vector<uint8_t>{0, 0, 0, 0}.data());
  EXPECT_FLOAT_EQ(value(tree_param_diffuse)[1], 3.0f);
  // With a zero sample the ambient rests on its floor of 0.35, while the diffuse of 3.0 is already
  // above its floor of 2.0.
  EXPECT_FLOAT_EQ(value(tree_param_ambient)[1], 0.35f);
}

TEST_F(TreePasses, NothingIsDrawnWithoutGeometryOrAnEffect) {
  // The buffers are still there, so this shows that the flag alone stops the strips.
  species->has_geometry = false;
  tree_render_branches(*species, batch);
  tree_render_fronds(*species, batch);
  // Put back so that the leaf render below can fail to draw just for want of an effect.
  species->has_geometry = true;
  species->effect.effect = nullptr;
  tree_render_leaves(*species, batch);
  species->effect.effect = effect;
  EXPECT_EQ(draws().size(), 0u);
}

}  // namespace
