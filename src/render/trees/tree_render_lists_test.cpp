/*
 * Checks how trees become render nodes and what the billboard passes leave in the effect. The
 * gathering tests put hand-placed trees into a species' buckets, name the near regions, call a
 * gather function and read the nodes back from the scene's opaque and translucent lists. The
 * billboard tests skip the lists: they call the drawing functions directly and read the effect's
 * parameter values and the cached render state. The frame, the near-region list and the replaced
 * services are shared state, so tests prepare them before the call and put them back afterwards.
 */
#include "render/trees/tree_render_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/trees/tree_manager.h"
#include "core/strings/named_hash.h"
#include "fixtures/city/tree_collection_writer.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/trees/tree_effect.h"
#include "render/trees/tree_effect_test_support.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_forest.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/scene_nodes/building_lod_param.h"
#include "render/scene_nodes/facades.h"

#include <cmath>
#include <string>

namespace {

TEST(TreeFade, OpacityRisesFromTheFloorToOpaqueOverTheFadeRange) {
  // Between 10 and 25 the ramp is (depth - 10) / 15: depth 12 gives 0.133 and is held at the floor
  // of 0.25, 17.5 gives 0.5 and 24 gives 14 / 15. The ramp passes the floor at 13.75, so the
  // opacity never jumps.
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
    // The reset comes before the scene is begun, because the scene and its nodes belong to the
    // frame.
    ngl_reset_frame();
    environment_frame_caches_reset();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    // A zero plane puts every centre at distance 0, never further out than its radius, so nothing
    // is culled until a test writes a plane of its own.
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
    // The buckets and the next links point into this inner vector. When the outer vector grows it
    // moves the inner ones without moving their elements, so batches placed earlier stay valid.
    auto& list = trees.emplace_back(depths.size());
    for (size_t i = 0; i < depths.size(); ++i) {
      tree_instance& t = list[i];
      t.position[0] = 0.0f;
      t.position[1] = depths[i];  // tree y is the game's z
      t.position[2] = 0.0f;
      // With a radius of 1 a centre may lie up to 1 outside a plane and still be kept.
      t.sphere[3] = 1.0f;
      t.next = i + 1 < depths.size() ? &list[i + 1] : nullptr;
    }
    model.buckets[bucket] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)), list.data(),
                             static_cast<uint32_t>(depths.size())};
  }
  // A batch counts as near when its region's address is in this list, so pass the same pointer
  // that place() was given.
  void make_near(void* region) {
    tree_node_list& near = tree_near_nodes();
    near.nodes[near.count++] = region;
  }

  // Walks from the head, so the newest node comes first. The cast holds because only the tree
  // gathering adds nodes to this scene.
  std::vector<tree_render_node*> nodes(const ngl_node_list& list) {
    std::vector<tree_render_node*> out;
    for (nglRenderNode* n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<tree_render_node*>(n));
    return out;
  }

  nglScene* scene = nullptr;
  tree_species model;
  std::vector<std::vector<tree_instance>> trees;
  // The gathering tests tell regions apart by address alone, so plain integers serve.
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
  // These match the newest-first order of the passes above and so do not ascend; by key the
  // billboards come first and the leaves last.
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
  // The three depths cover the floor, the ramp and full opacity. The nearest of them, 5, becomes
  // the key of the translucent node.
  place(0, &regions[0], {5.0f, 17.5f, 30.0f});
  place(1, &regions[1], {-12.0f});  // behind: the depth is absolute
  make_near(&regions[0]);
  make_near(&regions[1]);
  tree_species_gather_3d(model);
  const auto fading = nodes(scene->transparent);
  ASSERT_EQ(fading.size(), 2u);
  // The two nodes are told apart by region, so the checks do not rest on the order of the
  // translucent list.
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
  // The fading node is added beside the opaque ones and replaces none: two batches of four passes
  // each make 8.
  EXPECT_EQ(scene->opaque.count, 8u);
}

TEST_F(TreeGather, NearTreesAllPastTheFadeGetNoOpacitiesAndCulledTreesStayOpaque) {
  // One plane: x >= 0. The second tree stands far outside it.
  scene->frustum[0] = vector4(1, 0, 0, 0);
  // The tree at depth 5 would fade if it counted, but it is moved 50 outside the plane with a
  // radius of 1. The trees that remain stand at 30 and 40, past the fade's end at 25.
  place(0, &regions[0], {30.0f, 5.0f, 40.0f});
  trees.back()[1].position[0] = -50.0f;
  make_near(&regions[0]);
  tree_species_gather_3d(model);
  EXPECT_EQ(scene->transparent.count, 0u);
  for (const tree_render_node* n : nodes(scene->opaque)) EXPECT_EQ(n->batch.opacity, nullptr);

  // With a fading tree the culled one's entry is defined: fully opaque.
  environment_frame_caches_reset();
  // The scene and nodes of the first gathering go with the frame, so the new scene needs its
  // planes, view and dirty flag set again. The bucket and the near list carry over.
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
  // The first tree gets (17.5 - 10) / 15 = 0.5. The culled one stands at depth 5 and would have
  // 0.25 if it were not skipped.
  EXPECT_FLOAT_EQ(fading[0]->batch.opacity[0], 0.5f);
  EXPECT_FLOAT_EQ(fading[0]->batch.opacity[1], 1.0f);
}

// Each of the six planes culls on its own. Three fading trees about a point
// on the plane: one outside it by twice its radius is culled (full
// opacity), one outside by half its radius and one inside are kept.
TEST_F(TreeGather, ATreeOutsideAnyOneOfTheSixPlanesIsCulled) {
  const vector3d normals[6] = {vector3d(1, 0, 0),  vector3d(-1, 0, 0), vector3d(0, 1, 0),
                               vector3d(0, -1, 0), vector3d(0, 0, 1),  vector3d(0, 0, -1)};
  // Depth 17.5 is the middle of the fade range and the offsets below keep the trees between 15.5
  // and 19.5. A kept tree therefore has an opacity below 1, and exactly 1 can only mean that it
  // was culled.
  const vector3d on_plane(0.0f, 3.0f, 17.5f);  // a tree's centre (3 above its base), in the game's frame
  const float outside_by[3] = {2.0f, 0.5f, -2.0f};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    environment_frame_caches_reset();
    ngl_reset_frame();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    std::memset(static_cast<void*>(scene->frustum), 0, sizeof scene->frustum);
    const vector3d& n = normals[i];
    // A plane is a normal and an offset w; a centre is culled when dot(normal, centre) - w is
    // below minus its radius. For these trees that difference is minus outside_by, so with radius
    // 1 the values are -2 (culled), -0.5 (kept) and 2 (inside).
    scene->frustum[i] = vector4(n.x, n.y, n.z, n.x * on_plane.x + n.y * on_plane.y + n.z * on_plane.z);
    scene->view.set_identity();
    scene->dirty = 0;
    tree_near_nodes().count = 0;
    // This leaves bucket 0 pointing at freed trees until place() refills it on the next line, so
    // no gathering may come between the two.
    trees.clear();
    place(0, &regions[0], {0.0f, 0.0f, 0.0f});
    for (int k = 0; k < 3; ++k) {
      tree_instance& t = trees.back()[k];
      const float d = outside_by[k];
      // Game x, y, z are tree x, z, y. The height loses 3 because the position is the tree's base
      // while the plane is tested against its centre.
      t.position[0] = on_plane.x - d * n.x;
      t.position[1] = on_plane.z - d * n.z;
      t.position[2] = on_plane.y - d * n.y - 3.0f;
    }
    make_near(&regions[0]);
    tree_species_gather_3d(model);
    const auto fading = nodes(scene->transparent);
    ASSERT_EQ(fading.size(), 1u);
    const float* opacity = fading[0]->batch.opacity;
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(opacity[0], 1.0f) << "outside by twice its radius";
    EXPECT_LT(opacity[1], 1.0f) << "outside by half its radius";
    EXPECT_LT(opacity[2], 1.0f) << "inside";
  }
}

TEST_F(TreeGather, ABatchTakesItsRegionsHorizonPairFourEntriesPastItsIndex) {
  // The horizon and its rows are static because the replacement hook is a lambda without captures,
  // which cannot reach ordinary locals.
  static building_lod_horizon horizon;
  static vector4 layers[16];
  // Each row's x is its own index, so a node's pair tells which layer it was read from, two rows
  // to a layer. The w of 1 sets a real row apart from the default pair, whose w is 0.
  for (int i = 0; i < 16; ++i) layers[i] = vector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
  horizon.param = reinterpret_cast<const QNBuildingLODParam*>(&layers[0]);  // only tested for null
  horizon.map.layer_count = 8;
  horizon.map.layers = layers;
  auto* saved = building_region_lod_param;
  building_region_lod_param = [](region* r) -> const building_lod_horizon* {
    return reinterpret_cast<void*>(r) == nullptr ? nullptr : &horizon;
  };
  // Bucket 3 reads layer 3 + 4 = 7, whose rows start at 2 * 7 = 14.
  place(3, &regions[0], {40.0f});
  place(5, &regions[1], {40.0f});  // entry 9: past the eight layers
  tree_species_gather_3d(model);
  // Put back right after the gathering, so that later tests do not call this hook.
  building_region_lod_param = saved;
  bool seen[2] = {};
  for (const tree_render_node* n : nodes(scene->opaque)) {
    EXPECT_EQ(n->batch.horizon, &horizon.map);
    if (n->batch.region == &regions[0]) {
      seen[0] = true;
      EXPECT_EQ(n->batch.horizon_u.x, 14.0f);  // layer 7's rows: 14 and 15
      EXPECT_EQ(n->batch.horizon_v.x, 15.0f);
    } else {
      seen[1] = true;
      EXPECT_EQ(n->batch.horizon_u.w, 0.0f) << "the default pair";
      EXPECT_EQ(n->batch.horizon_v.x, 0.0f);
    }
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

// Far regions of one species around a camera at the origin looking along +z.
TEST_F(TreeGather, FarRegionsAheadOrWithinTwoHundredGetABillboardsOnlyNode) {
  struct far_region {
    vector3d centre;
    int32_t trees;
    bool loaded;
  };
  // A row's position is the region index that its node carries. Row 5 is sqrt(150 * 150 + 150 *
  // 150) = 212 away and so out of reach, while row 6 is 900 up but only 100 away once height is
  // ignored.
  static const far_region table[] = {
      {vector3d(0, 0, 500), 3, true},       // loaded: its trees are 3-D
      {vector3d(0, 0, 500), 3, false},      // ahead, far
      {vector3d(0, 0, -150), 1, false},     // behind, near
      {vector3d(0, 0, -250), 2, false},     // behind, far
      {vector3d(0, 0, 300), 0, false},      // none of this species
      {vector3d(150, 0, -150), 2, false},   // behind, 212 away
      {vector3d(0, 900, -100), 2, false},   // behind, 100 away horizontally
  };
  static int records[7];
  region_record_services w = region_records();
  w.region_count = [] { return 7u; };
  w.region_at_index = [](uint32_t i) { return reinterpret_cast<region*>(&records[i]); };
  // The region pointers are addresses of elements of records, so subtracting the start of the
  // array gives back the table row.
  w.region_centre = [](const region* r, vector3d* out) {
    *out = table[reinterpret_cast<const int*>(r) - records].centre;
    return true;
  };
  w.is_loaded = [](const region* r) { return table[reinterpret_cast<const int*>(r) - records].loaded; };
  scoped_install<region_record_services> regions_installed(region_records, w);

  model.buffers = new tree_species_buffers();
  // Four vertices stand for one tree, and a count of 0 marks a region without this species.
  for (int i = 0; i < 7; ++i) model.buffers->far_trees[i].vertex_count = 4u * static_cast<uint32_t>(table[i].trees);
  scene->camera_position = vector4(0, 0, 0, 1);
  scene->camera_forward = vector4(0, 0, 1, 0);
  tree_species_gather_billboards_only(model, false);
  std::vector<int32_t> got;
  for (const tree_render_node* n : nodes(scene->opaque)) {
    EXPECT_EQ(n->pass, tree_pass::billboards_only);
    EXPECT_EQ(n->key, 0xC0000000u);
    EXPECT_NE(n->batch.environment, nullptr);
    // The list is newest first, so inserting at the front restores the order in which the regions
    // were gathered.
    got.insert(got.begin(), n->region_index);
  }
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 6}));
  tree_species_gather_billboards_only(model, true);
  // The 3 nodes of the first call are still in the list and this call adds regions 0, 1, 2 and 6,
  // so 3 + 4 = 7. The regions too far behind and the one without trees stay out here too.
  EXPECT_EQ(scene->opaque.count, 7u) << "every region, the loaded one too";
  tree_species_buffers_release(model.buffers);
  // The model is a fixture member and outlives this body, so it must not keep the released
  // pointer.
  model.buffers = nullptr;
}

TEST(TreeNearRegions, RegionsPastTheFifteenthAreIgnored) {
  tree_node_list& near = tree_near_nodes();
  near.count = 0;
  int regions[16];
  SpeedTreeManager::visitor_t v;
  for (int& r : regions) EXPECT_EQ(v.visit(&r), 0);
  // The list is full by now: one more visit still returns 0 and adds nothing.
  EXPECT_EQ(v.visit(&regions[0]), 0);
  EXPECT_EQ(near.count, 15u);
  for (uint32_t i = 0; i < near.count; ++i) EXPECT_NE(near.nodes[i], &regions[15]);
  near.count = 0;
}

}  // namespace

namespace {

TEST(TreeTechniques, EachPassTakesItsTechniqueByTheSceneKind) {
  // The billboard passes are listed for colour scenes only, since they set nothing in a depth
  // scene.
  const struct {
    tree_pass pass;
    bool colour, translucent;
    const char* name;
  } cases[] = {
      {tree_pass::branches, true, false, "branches"},    {tree_pass::branches, false, false, "branchesdepth"},
      {tree_pass::fronds, true, false, "fronds"},        {tree_pass::fronds, false, false, "frondsdepth"},
      {tree_pass::leaves, true, false, "leaves"},        {tree_pass::leaves, false, false, "leavesdepth"},
      {tree_pass::leaves, false, true, "leavestranslucent"}, {tree_pass::leaves, true, true, "leavestranslucent"},
      {tree_pass::billboards, true, false, "billboards"}, {tree_pass::billboards_only, true, false, "billboardsonly"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(tree_technique_name(c.pass, c.colour, c.translucent), c.name);
  // A zeroed scene has no colour target and so counts as a depth scene, as does a null pointer.
  nglScene s{};
  EXPECT_FALSE(tree_scene_is_colour(&s));
  EXPECT_FALSE(tree_scene_is_colour(nullptr));
}

// Three trees of one batch with their own kit instances at chosen levels of
// detail, drawn by the billboards node into a colour scene.
class TreeBillboards : public ::testing::Test {
 protected:
  void SetUp() override {
    ngl_reset_frame();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    std::memset(static_cast<void*>(scene->frustum), 0, sizeof scene->frustum);
    scene->dirty = 0;
    // Any address that is not null makes this a colour scene. TearDown clears it before the frame
    // is reset.
    scene->colour_target = reinterpret_cast<nglTexture*>(&fake_target);
    // Static because the tests go on using the effect after SetUp returns.
    static fx_memory m;
    effect = tree_effect_build(m, {"billboards", "billboardsonly"});
    tree_effect_bind_parameters(model, effect);
    const float pos[3] = {0.0f, 0.0f, 0.0f};
    const float to_rad = 3.14159265f / 180.0f;
    const float dir[3] = {std::cos(100.0f * to_rad), std::sin(100.0f * to_rad), 0.0f};
    tree_kit_tree::set_camera(pos, dir);
    // Only 0.05 meets both conditions. At 0.15 the fade is 1 - 0.15 / 0.2 = 0.25 but the level is
    // above 0.1, and at 0.2 the fade is 0.
    const float lods[] = {0.05f, 0.15f, 0.2f};
    for (int i = 0; i < 3; ++i) {
      tree_instance& t = trees[i];
      t.position[0] = static_cast<float>(i + 1);
      t.position[1] = 4.0f;
      t.position[2] = 2.0f;
      t.sphere[3] = 1.0f;
      t.scale = 1.5f;
      t.record = nullptr;  // lit by the species
      t.next = i < 2 ? &trees[i + 1] : nullptr;
      // The kit object is built inside the instance's own storage, so kit_live has to be set for
      // TearDown to destroy it.
      new (t.kit_storage) tree_kit_tree();
      t.kit_live = true;
      t.kit().set_lod_level(lods[i]);
    }
    batch.first = trees;
    batch.count = 3;
  }
  void TearDown() override {
    for (tree_instance& t : trees)
      if (t.kit_live) {
        t.kit().~tree_kit_tree();
        t.kit_live = false;
      }
    // Comes after the loop, so that no kit object of these trees is still alive when the kit is
    // reset.
    tree_kit_tree::reset_kit();
    scene->colour_target = nullptr;
    ngl_reset_frame();
  }
  // The handle indexes the parameters bound in SetUp, and the value read is the last one written.
  const float* value(uint32_t handle) { return static_cast<const float*>(model.effect.parameters[handle]->value); }

  int fake_target = 0;
  nglScene* scene = nullptr;
  nglFXEffect* effect = nullptr;
  tree_species model;
  tree_instance trees[3];
  tree_batch_record batch{};
};

TEST_F(TreeBillboards, OnlyTheTreeAtLevelPointZeroFiveGetsItsConstants) {
  // Cleared so that the 84 checked below can only come from this call.
  nglStateCache.render_states[ngl_cached_state::alpha_reference] = 0;
  tree_render_billboards(model, batch);
  // The first tree's quad, fade and scale; the others (0.15 past the
  // ceiling, 0.2 with no fade) leave them as the first left them.
  const float* quad = value(12);
  // Tree position (1, 4, 2) is (1, 2, 4) in the game's frame: the quad stands at x = 1, from y 2
  // to 3.5 and from z 2.5 to 5.5.
  const float expect[16] = {1.0f, 3.5f, 2.5f, 0.0f, 1.0f, 2.0f, 2.5f, 0.0f,
                            1.0f, 2.0f, 5.5f, 0.0f, 1.0f, 3.5f, 5.5f, 0.0f};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(quad[i], expect[i]) << i;
  EXPECT_FLOAT_EQ(value(13)[0], 1.0f - 0.05f / 0.2f);
  EXPECT_FLOAT_EQ(value(11)[0], 1.5f);
  // The special azimuth points opposite to the camera's: 100 + 180 = 280 degrees, in radians.
  EXPECT_NEAR(value(tree_param_special_azimuth)[0], 280.0f * 0.017453293f, 1e-4f);
  EXPECT_NEAR(value(tree_param_camera_angles)[0], 100.0f * 3.14159265f / 180.0f, 1e-4f);
  EXPECT_EQ(value(tree_param_billboard_light_adjust)[0], 1.0f);
  // The floors of the instance lighting with a dark species.
  EXPECT_EQ(value(tree_param_diffuse)[0], 2.0f);
  EXPECT_EQ(value(tree_param_ambient)[0], 0.35f);
  nglFXPass* pass = nglFXFindTechnique(effect, named_hash("billboards"))->passes;
  EXPECT_EQ(pass->alpha_blend_enable, 0u);
  EXPECT_EQ(pass->alpha_test_enable, 1u);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_test_enable], 1u);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_function], 5u);  // greater
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_reference], 84u);
  // The pass issues no draw call.
  for (const std::string& c : ngl_call_names(ngl_current_frame())) EXPECT_EQ(c.find("Draw"), std::string::npos) << c;
}

TEST_F(TreeBillboards, ADepthSceneSetsNothing) {
  scene->colour_target = nullptr;
  // Neither parameter is ever given -3 by the pass, so finding it afterwards shows that nothing
  // was written.
  nglFXSetFloatParam(model.effect.parameters[13], -3.0f);
  nglFXSetFloatParam(model.effect.parameters[tree_param_billboard_light_adjust], -3.0f);
  nglStateCache.render_states[ngl_cached_state::alpha_reference] = 0;
  tree_render_billboards(model, batch);
  EXPECT_EQ(value(13)[0], -3.0f);
  EXPECT_EQ(value(tree_param_billboard_light_adjust)[0], -3.0f);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_reference], 0u);
}

TEST_F(TreeBillboards, ACulledTreeGetsNoConstants) {
  // With a radius of 1 a centre is kept from x = 4 on. The trees stand at 1, 2 and 3, so all three
  // are culled.
  scene->frustum[0] = vector4(1.0f, 0.0f, 0.0f, 5.0f);  // keeps x >= 5 - radius only
  nglFXSetFloatParam(model.effect.parameters[13], -3.0f);
  tree_render_billboards(model, batch);
  EXPECT_EQ(value(13)[0], -3.0f);
  EXPECT_EQ(value(tree_param_billboard_light_adjust)[0], 1.0f);  // the shared constants still set
}

TEST_F(TreeBillboards, AFarRegionSetsAFullFadeAndScaleOnlyWithAnEffectInAColourScene) {
  nglFXSetFloatParam(model.effect.parameters[13], -3.0f);
  scene->colour_target = nullptr;
  tree_render_billboards_only(model, -1, nullptr);
  EXPECT_EQ(value(13)[0], -3.0f);
  scene->colour_target = reinterpret_cast<nglTexture*>(&fake_target);
  // The colour target is back by now, so only the missing effect can stop this call.
  tree_species bare;  // no effect
  tree_render_billboards_only(bare, -1, nullptr);
  nglStateCache.render_states[ngl_cached_state::alpha_reference] = 0;
  tree_render_billboards_only(model, -1, nullptr);
  EXPECT_EQ(value(13)[0], 1.0f);
  EXPECT_EQ(value(11)[0], 1.0f);
  EXPECT_NEAR(value(tree_param_special_azimuth)[0], 280.0f * 0.017453293f, 1e-4f);
  EXPECT_EQ(nglStateCache.render_states[ngl_cached_state::alpha_reference], 84u);
  nglFXPass* pass = nglFXFindTechnique(effect, named_hash("billboardsonly"))->passes;
  EXPECT_EQ(pass->alpha_test_enable, 1u);
}

TEST_F(TreeBillboards, AFarRegionIsLitByItsRegionsSample) {
  model.buffers = new tree_species_buffers();
  model.buffers->far_trees[3].colour = 0x00FF0000u;  // bytes 0, 0, 255, 0
  tree_lighting& l = model.lighting;
  l.diffuse[1] = 3.0f;
  l.ambient[1] = 0.5f;
  l.lit_start = 0.0f;
  l.lit_end = 1.0f;
  l.lit_scale = 1.0f;
  tree_render_billboards_only(model, 3, nullptr);
  EXPECT_FLOAT_EQ(value(tree_param_diffuse)[1], 3.5f);  // fully lit over the full shade
  EXPECT_FLOAT_EQ(value(tree_param_ambient)[1], 0.5f);
  // Region 3's shade adds 0.5 to the diffuse 3.0 and keeps the ambient at 0.5. Here nothing is
  // added, and the ambient rests on its floor of 0.35.
  tree_render_billboards_only(model, 4, nullptr);  // a region without trees: no shade
  EXPECT_FLOAT_EQ(value(tree_param_diffuse)[1], 3.0f);
  EXPECT_FLOAT_EQ(value(tree_param_ambient)[1], 0.35f);
  tree_species_buffers_release(model.buffers);
  model.buffers = nullptr;
}

}  // namespace
