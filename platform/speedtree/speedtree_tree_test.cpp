/*
 * Checks tree loading, growth from a seed, geometry fetches, level of detail, instances and live
 * counts, then the wind matrices. Most tree tests go through load with the shared text, then
 * compute, and read results back through a geometry record, the settings or the level values.
 * Instances are made from a tree that is already computed and must outlive them, because they keep
 * a pointer to it. The camera and the live count are static, so they carry over from one test to
 * the next.
 */
#include "speedtree/speedtree_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "speedtree/speedtree_wind.h"

namespace {

// The expected numbers in the tests below come from this text: changing a count, the box or a map
// name means changing them too. The trailing comment on the branches line also makes the loader
// strip comments that follow values.
const std::string tree_text =
    "tree 1\n"
    "branches 10   # a small tree\n"
    "fronds 5\n"
    "leaves 8\n"
    "levels 2\n"
    "billboards 3\n"
    "billboard_size 5 7\n"
    "box -1 -1 0 1 1 4\n"
    "branch_maps bark.dds bark_detail.dds barkNormals.dds\n"
    "leaf_maps composite.dds\n"
    "billboard_maps billboard.dds\n"
    "shadow_map shadow.dds\n";

// Passes the string's own size, so a zero byte inside the text reaches the loader.
bool load(tree_kit_tree& t, const std::string& text) {
  return t.load_from_memory(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

// Trees a and b share seed 77 and must match exactly; c differs only in its seed, so a difference
// in its positions can only come from there.
TEST(TreeKitTree, TheSameSeedGrowsTheSameGeometryAndAnotherSeedAnother) {
  tree_kit_tree a, b, c;
  ASSERT_TRUE(load(a, tree_text)) << a.last_error();
  ASSERT_TRUE(load(b, tree_text));
  ASSERT_TRUE(load(c, tree_text));
  ASSERT_TRUE(a.compute(nullptr, 77, 1));
  ASSERT_TRUE(b.compute(nullptr, 77, 1));
  ASSERT_TRUE(c.compute(nullptr, 78, 1));
  tree_kit_geometry ga, gb, gc;
  a.get_geometry(ga, tree_kit_geometry_all);
  b.get_geometry(gb, tree_kit_geometry_all);
  c.get_geometry(gc, tree_kit_geometry_all);
  ASSERT_EQ(ga.branches.vertex_count, 10u);
  EXPECT_EQ(ga.fronds.vertex_count, 5u);
  ASSERT_EQ(ga.leaves.size(), 2u);
  EXPECT_EQ(ga.leaves[0].leaf_count, 8u);
  // The second of the two levels holds half the leaves of the first: 8, then 4.
  EXPECT_EQ(ga.leaves[1].leaf_count, 4u);
  EXPECT_EQ(ga.billboards.image_count, 3u);
  // Each billboard image has four corners of (u, v), 8 floats, so 3 images give 24.
  EXPECT_EQ(ga.billboards.texcoords.size(), 24u);
  EXPECT_EQ(ga.branches.positions, gb.branches.positions);
  EXPECT_EQ(ga.leaves[0].colours, gb.leaves[0].colours);
  EXPECT_NE(ga.branches.positions, gc.branches.positions);
  // The geometry stays inside the tree's box.
  for (size_t i = 0; i < ga.branches.positions.size(); i += 3) {
    // Index i + 2 is the height in the Z-up frame, and the text's box runs from 0 to 4 there.
    EXPECT_GE(ga.branches.positions[i + 2], 0.0f);
    EXPECT_LE(ga.branches.positions[i + 2], 4.0f);
  }
  EXPECT_EQ(a.settings().seed, 77u);
}

TEST(TreeKitTree, ComputeRefusedBeforeALoadAndIgnoredTheSecondTime) {
  tree_kit_tree empty;
  EXPECT_FALSE(empty.compute(nullptr, 1, 1));
  tree_kit_tree t;
  ASSERT_TRUE(load(t, tree_text));
  ASSERT_TRUE(t.compute(nullptr, 5, 1));
  tree_kit_geometry first;
  t.get_geometry(first, tree_kit_geometry_branches);
  // The refused call brings a different seed, so a silent regrowth would show both in the
  // positions and in the recorded seed, which must stay 5.
  EXPECT_FALSE(t.compute(nullptr, 6, 1));
  EXPECT_NE(t.last_error().find("more than once"), std::string::npos);
  tree_kit_geometry again;
  t.get_geometry(again, tree_kit_geometry_branches);
  EXPECT_EQ(first.branches.positions, again.branches.positions);
  EXPECT_EQ(t.settings().seed, 5u);
}

TEST(TreeKitTree, GeometryIsFetchedByItsBitsAndDeletedKindsComeBackEmpty) {
  tree_kit_tree t;
  ASSERT_TRUE(load(t, tree_text));
  ASSERT_TRUE(t.compute(nullptr, 1, 1));
  tree_kit_geometry g;
  t.get_geometry(g, tree_kit_geometry_fronds | tree_kit_geometry_billboards);
  // Fronds (2) and billboards (8) make 10.
  EXPECT_EQ(g.fetched, 10u);
  EXPECT_EQ(g.branches.vertex_count, 0u);
  EXPECT_EQ(g.fronds.vertex_count, 5u);
  EXPECT_TRUE(g.leaves.empty());
  EXPECT_EQ(g.billboards.image_count, 3u);
  t.delete_branch_geometry();
  t.delete_frond_geometry();
  t.delete_leaf_geometry();
  t.delete_transient_data();
  // Reuses the record that still holds 5 frond vertices, so the fetch must also clear what an
  // earlier one left behind.
  t.get_geometry(g, tree_kit_geometry_all);
  EXPECT_EQ(g.branches.vertex_count, 0u);
  EXPECT_EQ(g.fronds.vertex_count, 0u);
  EXPECT_TRUE(g.leaves.empty());
  // Billboards have no delete call of their own and survive the other four.
  EXPECT_EQ(g.billboards.image_count, 3u);
}

TEST(TreeKitTree, LevelOfDetailIsFullAtTheNearDistanceAndNoneAtTheFar) {
  tree_kit_tree tree;
  ASSERT_TRUE(load(tree, tree_text));
  // Set on the tree, yet read through the instance below, which shares the tree's settings.
  tree.set_lod_distances(20.0f, 350.0f);
  ASSERT_TRUE(tree.compute(nullptr, 1, 1));
  tree_kit_tree instance;
  instance.make_instance_of(tree);
  const float camera[3] = {0, 0, 0};
  const float forward[3] = {0, 1, 0};
  tree_kit_tree::set_camera(camera, forward);
  // With the camera at the origin the distance is simply the y position. Between 20 and 350 the
  // level is linear: at 185 it is (350 - 185) / (350 - 20) = 0.5.
  const struct {
    float distance;
    float lod;
  } cases[] = {{0.0f, 1.0f}, {20.0f, 1.0f}, {185.0f, 0.5f}, {350.0f, 0.0f}, {1000.0f, 0.0f}};
  for (const auto& c : cases) {
    instance.set_position(0.0f, c.distance, 0.0f);
    instance.compute_lod_level();
    EXPECT_NEAR(instance.lod_level(), c.lod, 1e-5f) << c.distance;
  }
  instance.set_lod_level(4.0f);
  EXPECT_EQ(instance.lod_level(), 1.0f);
  instance.set_lod_level(-1.0f);
  EXPECT_EQ(instance.lod_level(), 0.0f);
  tree_kit_lod_values v;
  // Without a level argument the instance's current level is used, here 0 after clamping -1: no
  // branch level shows and the billboard has faded in.
  instance.get_lod_values(v);
  EXPECT_EQ(v.branch_level, -1);
  EXPECT_GT(v.billboard_fade, 0.0f);
  // An explicit level overrides the current one for this call, and the same record is reused.
  instance.get_lod_values(v, 1.0f);
  EXPECT_EQ(v.branch_level, 0);
  EXPECT_EQ(v.billboard_fade, 0.0f);
}

TEST(TreeKitTree, AnInstanceSharesItsTreeAndCarriesItsOwnBox) {
  tree_kit_tree tree;
  ASSERT_TRUE(load(tree, tree_text));
  ASSERT_TRUE(tree.compute(nullptr, 3, 1));
  tree_kit_tree instance;
  instance.make_instance_of(tree);
  EXPECT_EQ(instance.instance_of(), &tree);
  instance.set_position(10.0f, 20.0f, 30.0f);
  float box[6];
  instance.get_bounding_box(box);
  const float want[6] = {-1, -1, 0, 1, 1, 4};  // the tree's own, wherever it stands
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], want[i]) << i;
  EXPECT_STREQ(instance.branch_texture_name(), "bark.dds");
  EXPECT_STREQ(instance.leaf_texture_name(), "composite.dds");
  EXPECT_STREQ(instance.billboard_texture_name(), "billboard.dds");
  EXPECT_EQ(instance.texture_names().shadow_map, "shadow.dds");
}

TEST(TreeKitTree, BadTextIsRefusedWithItsReason) {
  // Each reason is only a fragment searched for in the message. The box case fails because its
  // minimum x of 1 exceeds its maximum of 0, and the four billboard maps exceed the limit of
  // three.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no tree data"},
      {"branches 4\n", "starts with"},
      {"tree 2\n", "starts with"},
      {"tree 1\nroots 4\n", "unknown tree setting"},
      {"tree 1\nlevels 0\n", "bad values"},
      {"tree 1\nbranches -3\n", "bad values"},
      {"tree 1\nbox 1 0 0 0 1 1\n", "bad values"},
      {"tree 1\nbillboard_size 4\n", "bad values"},
      {"tree 1\nbillboard_maps a b c d\n", "bad values"},
      {"# only a comment\n", "starts with"},
  };
  for (const auto& c : cases) {
    tree_kit_tree t;
    EXPECT_FALSE(load(t, c.text)) << c.text;
    EXPECT_NE(t.last_error().find(c.reason), std::string::npos) << c.text << " -> " << t.last_error();
    // A failed load must leave the tree as unready as one never loaded.
    EXPECT_FALSE(t.compute(nullptr, 1, 1));
  }
}

TEST(TreeKitTree, ATerminatorEndsTheText) {
  tree_kit_tree t;
  // The explicit length of 28 keeps the bytes after the embedded zero; without it the string would
  // end there. The unknown key behind the zero would fail the load if it were read. The first line
  // also ends in a carriage return, which must not spoil its value.
  const std::string text("tree 1\r\nbranches 3\n\0roots 4\n", 28);
  ASSERT_TRUE(load(t, text)) << t.last_error();
  ASSERT_TRUE(t.compute(nullptr, 2, 1));
  tree_kit_geometry g;
  t.get_geometry(g, tree_kit_geometry_branches);
  EXPECT_EQ(g.branches.vertex_count, 3u);
}

TEST(TreeKitTree, SettingsAreRecordedAndMinusOneKeepsAWindValue) {
  // No load is needed: the setters create the settings on first use.
  tree_kit_tree t;
  t.set_branch_lighting_method(0);
  t.set_leaf_wind_method(2);
  t.set_num_leaf_rocking_groups(1);
  t.set_tree_size(24.0f, 0.0f);
  t.set_wind_strength(0.25f, 0.5f, 0.75f);
  t.set_wind_strength(0.3f, -1.0f, -1.0f);
  const tree_kit_tree_settings& s = t.settings();
  EXPECT_EQ(s.branch_lighting, 0);
  EXPECT_EQ(s.leaf_wind, 2);
  EXPECT_EQ(s.leaf_rocking_groups, 1);
  EXPECT_EQ(s.size, 24.0f);
  EXPECT_FLOAT_EQ(s.wind_strength, 0.3f);
  EXPECT_FLOAT_EQ(s.wind_leaf_factor, 0.5f);
  EXPECT_FLOAT_EQ(s.wind_frond_factor, 0.75f);
}

TEST(TreeKitTree, TheRegistryCountsLiveObjects) {
  // Compared against a starting count, so trees alive elsewhere do not disturb the test.
  uint32_t before = tree_kit_tree::live_objects();
  {
    auto a = std::make_unique<tree_kit_tree>();
    tree_kit_tree b;
    EXPECT_EQ(tree_kit_tree::live_objects(), before + 2);
  }
  EXPECT_EQ(tree_kit_tree::live_objects(), before);
}

TEST(TreeKitWindAdvance, StrengthZeroKeepsIdentitiesAndWindBendsTheMatrices) {
  tree_kit_wind wind;
  const std::string text = "bend 5 20\nfrequency 0.5 1\nleaf_angles 10 30\n";
  ASSERT_TRUE(wind.load_from_text(text.data(), static_cast<uint32_t>(text.size())));
  // Must come before advance, which only fills matrices that already exist.
  wind.set_quantities(7, 4);
  wind.set_strength(0.0f);
  const float x[3] = {3, 0, 0};
  wind.set_direction(x);
  wind.advance(1.3f, true, false, 0, 0, 1);
  ASSERT_EQ(wind.matrix_count(), 7u);
  // In a 4 by 4 matrix the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
  for (uint32_t m = 0; m < 7; ++m)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wind.matrix(m)[i], (i % 5 == 0) ? 1.0f : 0.0f) << m << ":" << i;
  EXPECT_EQ(wind.leaf_angle(0), 0.0f);
  EXPECT_FLOAT_EQ(wind.settings().direction[0], 1.0f);

  wind.set_strength(7.0f);  // clamped to 1
  EXPECT_EQ(wind.settings().strength, 1.0f);
  wind.advance(1.3f, true, false, 0, 0, 1);
  bool moved = false;
  for (uint32_t m = 0; m < 7; ++m) {
    const float* r = wind.matrix(m);
    // Element 10 is the cosine of the sway angle. Matrix 0 at full strength turns 20 * sin(2 pi *
    // 1.3), about 19 degrees, giving roughly 0.95.
    if (r[10] != 1.0f) moved = true;
    // Each stays a rotation: unit rows.
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0f, 1e-5f);
    EXPECT_EQ(r[15], 1.0f);
  }
  EXPECT_TRUE(moved);
  EXPECT_FLOAT_EQ(wind.last_time(), 1.3f);
  const float zero[3] = {0, 0, 0};
  wind.set_direction(zero);
  EXPECT_FLOAT_EQ(wind.settings().direction[0], 1.0f);
}

}  // namespace
