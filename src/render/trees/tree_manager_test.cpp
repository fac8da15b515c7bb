/*
 * Checks tree species loading, instance placement, record recycling and the per-frame update
 * against small tree models built in memory. The TreeManager fixture gives each of its tests a
 * manager of its own, while the frame, clock and shutdown tests work on process-wide state:
 * speedtree_manager(), the wind, the game clock, the near-node list and the kit's static settings.
 * Those tests therefore put that state into a known condition first and clean up after themselves.
 * The usual path is to create the pool, load a species from bytes, place instances under a region
 * key, remove the region, then recycle or run frames and compare the counts.
 */
#include "render/trees/tree_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/game_clock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "fixtures/city/tree_collection_writer.h"
#include "core/base/service_table.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "render/trees/tree_forest.h"
#include "render/trees/tree_wind.h"

namespace {

std::vector<uint8_t> model_bytes(const tree_model_settings& s = {}) { return text_bytes(tree_model_text(s)); }

// A manager with a fresh pool and species loaded from tree data at hand.
class TreeManager : public ::testing::Test {
 protected:
  // The box is chosen so the expected sphere can be worked out by hand: half extents 1, 2 and 1
  // give a half diagonal of sqrt(1 + 4 + 1) = sqrt(6), the number the radius checks start from.
  void SetUp() override {
    m.create_instance_pool();
    tree_model_settings box;
    const float kit_box[6] = {-1, 0, -1, 1, 4, 1};
    std::copy(kit_box, kit_box + 6, box.box);
    model = model_bytes(box);
  }
  // Loads from the fixture's own bytes, so every species made here has the same model whatever its
  // name. The bytes are a member and so live as long as the manager beside them.
  tree_species* load(const char* name, uint32_t variant = 0) {
    return m.load_species_from(name, variant, model.data(), static_cast<uint32_t>(model.size()));
  }
  // Region keys are compared by value in these tests, so a small integer cast to a pointer is
  // enough. It must not be dereferenced.
  static void* key(uint32_t k) { return reinterpret_cast<void*>(static_cast<uintptr_t>(k)); }

  SpeedTreeManager m;
  std::vector<uint8_t> model;
};

// The cases pin down a whole-name match: "redmaple" is too short and "redmaple_rt_lgx" one letter
// too long, and both give 12, as do the empty name and null.
TEST(TreeSpeciesIndex, NamesAreLowerCasedAndAnythingElseIsTwelve) {
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {
      {"englishoak_rt", 0}, {"RedMaple_RT_LG", 4}, {"redmaple_rt_md", 6}, {"ELMSTOCK_RT", 8},
      {"honeylocust", 9},   {"englishoak_rt_sp", 10}, {"", 12},           {"redmaple", 12},
      {"redmaple_rt_lgx", 12}, {nullptr, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_species_index(c.name), c.index) << (c.name ? c.name : "(null)");
  // Index 11 has the empty name, and still nothing looks it up.
  EXPECT_STREQ(tree_species_name(11), "");
}

TEST(TreeTextureNameBase, TheFileNameWithoutFoldersOrExtension) {
  // The word "untouched" is a marker. It is written again before the refused calls, so the last
  // check proves that a failure leaves the buffer alone.
  char out[32] = "untouched";
  EXPECT_TRUE(tree_texture_name_base("textures\\trees\\RedMaple.dds", out, sizeof(out)));
  EXPECT_STREQ(out, "RedMaple");
  // With two extensions the name ends at the first dot, so "bark.tga.dds" gives "bark" and not
  // "bark.tga".
  EXPECT_TRUE(tree_texture_name_base("bark.tga.dds", out, sizeof(out)));
  EXPECT_STREQ(out, "bark");
  std::strcpy(out, "untouched");
  // A path without an extension is refused, not returned whole.
  EXPECT_FALSE(tree_texture_name_base("textures\\bark", out, sizeof(out)));
  EXPECT_FALSE(tree_texture_name_base(nullptr, out, sizeof(out)));
  EXPECT_FALSE(tree_texture_name_base("a\\b.c", nullptr, 8));
  // A base that does not fit is refused and not cut short: 24 characters cannot go into a buffer
  // of 8.
  EXPECT_FALSE(tree_texture_name_base("a_name_longer_than_eight.dds", out, 8));
  EXPECT_STREQ(out, "untouched");
}

TEST(TreeMaterial, ResetIsWhiteAndSetTakesTheKitsTriples) {
  tree_material mat;
  tree_material_reset(mat);
  for (auto& c : mat.colours)
    for (float v : c) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(mat.shininess, 5.0f);
  // Twelve floats fill four colours of three, and the thirteenth is the shininess. colours[1][0]
  // is therefore kit[3] = 0.4 and colours[3][2] is kit[11] = 1.2, while the fourth component of a
  // colour is not in the input and stays 1.
  const float kit[13] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 30.0f};
  tree_material_set(mat, kit);
  EXPECT_FLOAT_EQ(mat.colours[1][0], 0.4f);
  EXPECT_FLOAT_EQ(mat.colours[3][2], 1.2f);
  EXPECT_EQ(mat.colours[2][3], 1.0f);
  EXPECT_EQ(mat.shininess, 30.0f);
}

TEST_F(TreeManager, SpeciesSetUpTheKitAndCaptureItsGeometry) {
  tree_species* s = load("RedMaple_RT");
  ASSERT_NE(s, nullptr);
  const tree_kit_tree_settings& k = s->kit->settings();
  // These values are static in the kit, shared by every tree, unlike the settings read through k,
  // which belong to this species' tree.
  EXPECT_EQ(tree_kit_tree::num_wind_matrices(), 7u);
  EXPECT_EQ(tree_kit_tree::kit_switch(), 1);
  EXPECT_EQ(tree_kit_tree::drop_distances()[0], 50.0f);
  EXPECT_EQ(tree_kit_tree::drop_distances()[1], 70.0f);
  EXPECT_EQ(k.branch_lighting, 0);
  EXPECT_EQ(k.frond_wind, 0);
  EXPECT_EQ(k.leaf_rocking_groups, 1);
  EXPECT_EQ(k.size, 24.0f);
  EXPECT_EQ(k.size_variance, 0.0f);
  // The kit's own distances (50, 70) beside the model's level of detail.
  EXPECT_EQ(k.lod_near, 20.0f);
  EXPECT_EQ(k.lod_far, 350.0f);
  EXPECT_EQ(k.per_tree_switch, 1);
  EXPECT_EQ(k.wind_strength, 0.25f);
  EXPECT_EQ(k.compute_third, 1);
  EXPECT_FALSE(k.computed_with_transform);
  // The index comes from the lower-cased name: "RedMaple_RT" is entry 3, just before
  // "redmaple_rt_lg" at 4.
  EXPECT_EQ(s->species_index, 3);
  EXPECT_EQ(s->texture_names[0], "bark.dds");
  EXPECT_EQ(s->texture_names[1], "composite.dds");
  EXPECT_EQ(s->texture_names[2], "billboard.dds");
  ASSERT_TRUE(s->has_geometry);
  // Every kind of geometry must be captured at load time, because the kit's copy is gone
  // afterwards and a later request to it comes back empty.
  EXPECT_EQ(s->geometry.fetched, static_cast<uint32_t>(tree_kit_geometry_all));
  EXPECT_EQ(s->geometry.branches.vertex_count, 24u);
  // The kit dropped its own copy.
  tree_kit_geometry left;
  s->kit->get_geometry(left, tree_kit_geometry_all);
  EXPECT_EQ(left.branches.vertex_count, 0u);
  EXPECT_TRUE(left.leaves.empty());
}

TEST_F(TreeManager, TheSameSpeciesTwiceIsOneModelAndTheEighthIsRefused) {
  // A seed line is a name followed by one seed per variant, so variant 0 gets 17 and variant 1
  // gets 29.
  const std::string text = "redmaple_rt 17 29\n";
  m.parse_seeds(text.data(), static_cast<uint32_t>(text.size()));
  tree_species* v0 = load("redmaple_rt", 0);
  ASSERT_NE(v0, nullptr);
  EXPECT_EQ(load("REDMAPLE_RT", 0), v0) << "names hash without regard to case";
  EXPECT_EQ(load("redmaple_rt", 0), v0);
  // No tree bytes are passed here. The name is already known from the loads above, and the call
  // still yields a second variant with its own geometry arrays.
  tree_species* v1 = m.find_or_load_species("redmaple_rt", 1);
  ASSERT_NE(v1, nullptr);
  // The two variants differ in their seed and identifier only.
  EXPECT_EQ(v0->seed, 17u);
  EXPECT_EQ(v1->seed, 29u);
  EXPECT_EQ(v0->identifier, compute_string_hash("redmaple_rt"));
  EXPECT_EQ(v1->identifier, v0->identifier + 1);
  EXPECT_EQ(v0->species_index, v1->species_index);
  EXPECT_NE(v0->geometry.branches.positions, v1->geometry.branches.positions);

  // A species the seed text does not name grows with seed 0.
  tree_species* oak = load("englishoak_rt", 1);
  ASSERT_NE(oak, nullptr);
  EXPECT_EQ(oak->seed, 0u);
  // Names are what count towards the limit, not variants: redmaple_rt (twice loaded),
  // englishoak_rt and these five make 7. The next name gets null and the count stays as it was.
  for (const char* n : {"a", "b", "c", "d", "e"}) ASSERT_NE(load(n), nullptr) << n;
  EXPECT_EQ(m.loaded_species(), 7u);
  EXPECT_EQ(load("eighth"), nullptr);
  EXPECT_EQ(m.loaded_species(), 7u);
}

// Unreadable tree data still produce a species object, so callers must test has_geometry and
// cannot take a non-null species as proof of a usable model.
TEST_F(TreeManager, TreeDataThatDoNotLoadLeaveASpeciesWithoutGeometry) {
  const std::string bad = "model of no kit";
  tree_species* s = m.load_species_from("honeylocust", 0, reinterpret_cast<const uint8_t*>(bad.data()),
                                        static_cast<uint32_t>(bad.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->has_geometry);
  EXPECT_EQ(s->geometry.branches.vertex_count, 0u);
  // Its trees still place (and draw nothing).
  EXPECT_NE(m.create_instance(s, key(1), {0, 0, 0}, 0, 1), nullptr);
}

TEST_F(TreeManager, AnInstanceIsStoredInTheKitsFrameWithItsGrownSphere) {
  tree_species* s = load("redmaple_rt");
  ASSERT_NE(s, nullptr);
  // Position (1, 2, 3) is stored as (1, 3, 2): the kit has its vertical axis last, so y and z
  // change places. The fourth component is 0.
  tree_instance* i = m.create_instance(s, key(5), {1, 2, 3}, 45.0f, 2.0f);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->position[0], 1.0f);
  EXPECT_EQ(i->position[1], 3.0f);
  EXPECT_EQ(i->position[2], 2.0f);
  EXPECT_EQ(i->position[3], 0.0f);
  EXPECT_EQ(i->kit().position()[1], 3.0f);
  EXPECT_EQ(i->kit().position()[2], 2.0f);
  EXPECT_EQ(i->rotation, 45.0f);
  EXPECT_EQ(i->scale, 2.0f);
  EXPECT_LT(i->wind_group, 7u);
  EXPECT_EQ(i->kit().instance_of(), s->kit);
  // The kit's box (-1, 0, -1)..(1, 4, 1): centre (0, 2, 0) wherever the tree stands.
  EXPECT_FLOAT_EQ(i->sphere[0], 0.0f);
  EXPECT_FLOAT_EQ(i->sphere[1], 2.0f);
  EXPECT_FLOAT_EQ(i->sphere[2], 0.0f);
  // The radius is the box's half diagonal times the scale times a margin of 1.1: 2.449 * 2 * 1.1 =
  // 5.389. The rotation plays no part in it.
  EXPECT_NEAR(i->sphere[3], std::sqrt(6.0f) * 2.0f * 1.1f, 1e-5f);
  EXPECT_NEAR(i->sphere[3], 5.389f, 1e-3f);
  // A second tree, elsewhere and at half scale, shows that the sphere's centre is neither moved
  // nor scaled, while its radius shrinks to about 1.347. Code that culls by it has to add the
  // position itself.
  tree_instance* small = m.create_instance(s, key(5), {-40, 7, 90}, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(small->sphere[1], 2.0f);
  EXPECT_NEAR(small->sphere[3], std::sqrt(6.0f) * 0.5f * 1.1f, 1e-5f);
}

TEST_F(TreeManager, RefreshedInstancesFollowTheirSpeciesTreeAndKeepTheirPlaceAndLevel) {
  tree_species* s = load("redmaple_rt");
  ASSERT_NE(s, nullptr);
  tree_instance* i = m.create_instance(s, key(5), {1, 2, 3}, 45.0f, 2.0f);
  ASSERT_NE(i, nullptr);
  i->kit().set_lod_level(0.3f);
  // Wrong on purpose: the sphere checks at the end can pass only if the refresh computes the
  // centre and radius again.
  i->sphere[1] = -9.0f;
  i->sphere[3] = 0.0f;
  tree_species* other = load("englishoak_rt");
  ASSERT_NE(other, nullptr);
  i->kit().make_instance_of(*other->kit);  // stale: another tree
  // The level is set again after the tree was switched, so the value checked later depends on
  // refresh_instances alone.
  i->kit().set_lod_level(0.3f);
  m.refresh_instances();
  EXPECT_EQ(i->kit().instance_of(), s->kit);
  EXPECT_FLOAT_EQ(i->kit().lod_level(), 0.3f);
  EXPECT_EQ(i->kit().position()[1], 3.0f);
  EXPECT_FLOAT_EQ(i->sphere[1], 2.0f);
  EXPECT_NEAR(i->sphere[3], std::sqrt(6.0f) * 2.0f * 1.1f, 1e-5f);
}

TEST_F(TreeManager, TheWindGroupIsTheNextRandomNumberModuloSeven) {
  // The species is loaded before the generator is seeded, so nothing that loading might draw can
  // shift the sequence.
  tree_species* s = load("redmaple_rt");
  srand(77);
  std::vector<uint32_t> expected;
  // The same seed is played twice, first to note the numbers and then to place trees. The groups
  // agree only if each placement draws exactly one number, so an additional rand() call in
  // create_instance would break this test.
  for (int n = 0; n < 8; ++n) expected.push_back(static_cast<uint32_t>(rand()) % 7u);
  srand(77);
  for (int n = 0; n < 8; ++n) {
    tree_instance* i = m.create_instance(s, key(1), {0, 0, 0}, 0, 1);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->wind_group, expected[n]) << n;
  }
}

TEST_F(TreeManager, BucketsByKeyTheLaterInstanceFirstAndASeventeenthKeyRefused) {
  tree_species* s = load("redmaple_rt");
  tree_instance* first = m.create_instance(s, key(100), {0, 0, 0}, 0, 1);
  tree_instance* second = m.create_instance(s, key(100), {1, 0, 0}, 0, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(s->buckets[0].key, 100u);
  // New instances go to the front of their bucket's chain, so walking it from first gives the
  // latest tree first.
  EXPECT_EQ(s->buckets[0].first, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(s->buckets[0].count, 2u);
  // Keys 101 to 115 join key 100 and fill all 16 buckets of the species.
  for (uint32_t k = 1; k < 16; ++k) ASSERT_NE(m.create_instance(s, key(100 + k), {0, 0, 0}, 0, 1), nullptr) << k;
  const uint32_t used = m.instances_in_use();
  const uint32_t free_before = m.free_instances();
  // Key 999 would need a seventeenth bucket. The refusal must not cost a pool record, hence the
  // counts taken before and compared after.
  EXPECT_EQ(m.create_instance(s, key(999), {0, 0, 0}, 0, 1), nullptr);
  EXPECT_EQ(m.instances_in_use(), used);
  EXPECT_EQ(m.free_instances(), free_before);
  // A known key still finds its bucket.
  EXPECT_NE(m.create_instance(s, key(107), {0, 0, 0}, 0, 1), nullptr);
}

TEST_F(TreeManager, ThePoolHoldsTwoThousandAndRetiredRecordsComeBackTwoRecyclesLaterLastInFirstOut) {
  tree_species* s = load("redmaple_rt");
  EXPECT_EQ(m.free_instances(), 2000u);
  const uint32_t kits = tree_kit_tree::live_objects();
  tree_instance* a = m.create_instance(s, key(1), {0, 0, 0}, 0, 1);
  tree_instance* b = m.create_instance(s, key(1), {0, 0, 0}, 0, 1);
  ASSERT_NE(b, nullptr);
  // Records are handed out from the end of the array towards its start, so the second one lies
  // just below the first.
  EXPECT_EQ(b + 1, a) << "the last record of the pool comes first";
  EXPECT_EQ(tree_kit_tree::live_objects(), kits + 2);
  // Removing a region empties its bucket at once, but its records are only retired. The first
  // recycle leaves them waiting and the second destroys their kit objects and frees them, so the
  // free count stays at 2000 - 2 = 1998 until then.
  m.remove_region(key(1));
  EXPECT_EQ(s->buckets[0].key, 0u);
  EXPECT_EQ(s->buckets[0].first, nullptr);
  EXPECT_EQ(m.instances_in_use(), 0u);
  EXPECT_EQ(m.free_instances(), 1998u) << "retired, not yet free";
  m.recycle_instances();
  EXPECT_EQ(m.free_instances(), 1998u);
  EXPECT_EQ(tree_kit_tree::live_objects(), kits + 2) << "a frame's draws may still read them";
  m.recycle_instances();
  EXPECT_EQ(m.free_instances(), 2000u);
  EXPECT_EQ(tree_kit_tree::live_objects(), kits);
  // Last in, first out: the chain (b, a) went back in front.
  EXPECT_EQ(m.create_instance(s, key(2), {0, 0, 0}, 0, 1), b);
  EXPECT_EQ(m.create_instance(s, key(2), {0, 0, 0}, 0, 1), a);

  // a and b are in use again, so 1998 more fill the pool exactly and the next request returns
  // null.
  for (uint32_t n = 0; n < 1998; ++n) ASSERT_NE(m.create_instance(s, key(3), {0, 0, 0}, 0, 1), nullptr);
  EXPECT_EQ(m.create_instance(s, key(3), {0, 0, 0}, 0, 1), nullptr);
  EXPECT_EQ(m.instances_in_use(), 2000u);
}

TEST_F(TreeManager, NoKitObjectOutlivesAReset) {
  // Counted before the species is loaded, so the species' own kit tree has to go in the reset too.
  const uint32_t before = tree_kit_tree::live_objects();
  tree_species* s = load("redmaple_rt");
  for (int n = 0; n < 5; ++n) m.create_instance(s, key(1), {0, 0, 0}, 0, 1);
  // At the reset five instances are retired and one is still placed, so both kinds must be
  // destroyed, without waiting for the two recycles.
  m.remove_region(key(1));
  m.create_instance(s, key(2), {0, 0, 0}, 0, 1);
  EXPECT_GT(tree_kit_tree::live_objects(), before);
  m.reset();
  EXPECT_EQ(tree_kit_tree::live_objects(), before);
}

TEST(TreeVisitor, KeepsFifteenDistinctNodes) {
  // The list is shared by the whole process, so the test empties it before and after to keep other
  // tests independent of it.
  tree_near_nodes().count = 0;
  SpeedTreeManager::visitor_t v;
  int nodes[17];
  EXPECT_EQ(v.visit(&nodes[0]), 0);
  EXPECT_EQ(v.visit(&nodes[0]), 0);
  EXPECT_EQ(tree_near_nodes().count, 1u);
  // The first node is already listed, so the loop adds nodes 1 to 14 and the last two find the
  // list full. A duplicate and an overflow both return 0, the same as a stored node.
  for (int& n : nodes) EXPECT_EQ(v.visit(&n), 0);
  EXPECT_EQ(tree_near_nodes().count, 15u);
  EXPECT_EQ(tree_near_nodes().nodes[14], &nodes[14]);
  tree_near_nodes().count = 0;
}

// Runs the frame code on a clock that moves only when a test advances it. The wind, the view and
// the clock are global, so TearDown puts them back for the tests that follow.
class TreeFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::game_clock_set_driven(true, 0);
    tree_frame_clock_reset();
    tree_wind().reset();
    tree_wind().set_quantities(7, 20);
    // Strength and direction here differ from what the frame sets, so a test can tell that the
    // frame's values replaced those from the text.
    const std::string text = "strength 0.8\ndirection 0 0 1\nbend 5 20\nfrequency 0.5 1\n";
    ASSERT_TRUE(tree_wind().load_from_text(text.data(), static_cast<uint32_t>(text.size())));
    saved_view = g_world_view.camera;
  }
  void TearDown() override {
    g_world_view.camera = saved_view;
    tree_wind().reset();
    tree_wind_freeze(false);
    platform::game_clock_set_driven(false);
  }
  matrix4x4 saved_view;
};

TEST_F(TreeFrame, TheKitCameraIsTheViewWithYAndZSwappedOrAGivenMatrixAsItIs) {
  matrix4x4 view = {};
  // Row 2 of the view is taken as the viewing direction and row 3 as the position. The zero among
  // the direction's components makes a swap of y and z visible.
  view.m[2][0] = 0.6f;
  view.m[2][1] = 0.0f;
  view.m[2][2] = 0.8f;
  view.m[3][0] = 1.0f;
  view.m[3][1] = 2.0f;
  view.m[3][2] = 3.0f;
  g_world_view.camera = view;
  tree_frame_update(nullptr);
  const float* p = tree_kit_tree::camera_position();
  const float* d = tree_kit_tree::camera_direction();
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 3.0f);
  EXPECT_EQ(p[2], 2.0f);
  EXPECT_EQ(d[0], 0.6f);
  EXPECT_EQ(d[1], 0.8f);
  EXPECT_EQ(d[2], 0.0f);

  // A matrix passed in is taken to be in the kit's frame already, so the position stays (1, 2, 3)
  // and the direction (0.6, 0, 0.8).
  tree_frame_update(&view);
  EXPECT_EQ(tree_kit_tree::camera_position()[1], 2.0f);
  EXPECT_EQ(tree_kit_tree::camera_direction()[2], 0.8f);
}

TEST_F(TreeFrame, TheWindRunsAtAQuarterOfTheCounterWithStrengthZeroAlongX) {
  tree_frame_update(nullptr);
  EXPECT_EQ(tree_wind().last_time(), 0.0f);
  // Two seconds on the counter become 2 / 4 = 0.5 of wind time.
  platform::game_clock_advance_ms(2000.0);
  tree_frame_update(nullptr);
  EXPECT_NEAR(tree_wind().last_time(), 0.5f, 1e-4f);
  // The frame gives the wind no strength and the direction (1, 0, 0),
  // whatever the wind text said: every matrix stays the identity.
  EXPECT_EQ(tree_wind().settings().strength, 0.0f);
  EXPECT_EQ(tree_wind().settings().direction[0], 1.0f);
  EXPECT_EQ(tree_wind().settings().direction[2], 0.0f);
  // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, which is what i % 5 == 0 picks out.
  for (uint32_t w = 0; w < 7; ++w)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tree_wind().matrix(w)[i], i % 5 == 0 ? 1.0f : 0.0f);

  // Frozen wind is recognised by its count of advances, which must not grow even though the clock
  // has moved on.
  tree_wind_freeze(true);
  const uint32_t advances = tree_wind().advances();
  platform::game_clock_advance_ms(400.0);
  tree_frame_update(nullptr);
  EXPECT_EQ(tree_wind().advances(), advances);
}

TEST_F(TreeFrame, TheFrameRecyclesAndSetsEachInstancesLevelOfDetail) {
  SpeedTreeManager& m = speedtree_manager();
  // This manager outlives the test, so it is emptied here and again at the end.
  m.reset();
  m.create_instance_pool();
  std::vector<uint8_t> model = model_bytes();
  tree_species* s = m.load_species_from("redmaple_rt", 0, model.data(), static_cast<uint32_t>(model.size()));
  ASSERT_NE(s, nullptr);
  g_world_view.camera = matrix4x4{};
  // The default model's level of detail runs from 20 to 350, and the zero view puts the kit camera
  // at the origin. A tree at 10 therefore gets the full level 1, and one at 400 gets 0.
  tree_instance* near = m.create_instance(s, reinterpret_cast<void*>(1), {10, 0, 0}, 0, 1);
  tree_instance* far = m.create_instance(s, reinterpret_cast<void*>(1), {0, 0, 400}, 0, 1);
  tree_instance* gone = m.create_instance(s, reinterpret_cast<void*>(2), {0, 0, 0}, 0, 1);
  ASSERT_NE(gone, nullptr);
  m.remove_region(reinterpret_cast<void*>(2));
  // Each frame recycles once. Three records are taken, so 1997 are free after the first frame, and
  // the removed tree's record returns in the second, giving 1998.
  tree_manager_frame(vector3d(0, 0, 0));
  EXPECT_EQ(near->kit().lod_level(), 1.0f);
  EXPECT_EQ(far->kit().lod_level(), 0.0f);
  EXPECT_EQ(m.free_instances(), 1997u);
  tree_manager_frame(vector3d(0, 0, 0));
  EXPECT_EQ(m.free_instances(), 1998u);
  m.reset();
}

}  // namespace

namespace {

struct sphere_query {
  vector3d centre;
  float radius;
  uint32_t max;
};
// Kept at namespace scope because the replacement service is a plain function with no object to
// store its calls in.
std::vector<sphere_query> queries;
int fake_regions[20];

// Offers twenty regions but writes no more than max of them, returning the number written. The
// integers serve only as distinct addresses.
int32_t twenty_regions(const vector3d& centre, float radius, region** out, uint32_t max) {
  queries.push_back({centre, radius, max});
  uint32_t n = 0;
  for (int& r : fake_regions)
    if (n < max) out[n++] = reinterpret_cast<region*>(&r);
  return static_cast<int32_t>(n);
}

TEST(TreeManagerFrame, TheNearRegionsAreThoseWithinTenOfTheCentreGivenAtMostFifteen) {
  // The frame passes the hero's position, not the camera's: the kit's
  // camera (from the view) and the near regions' centre differ.
  queries.clear();
  // Starts from the current table and replaces one entry, so the frame's other region services go
  // on working.
  region_record_services fake = region_records();
  fake.regions_for_sphere = twenty_regions;
  scoped_install<region_record_services> install(region_records, fake);
  tree_manager_frame(vector3d(5, 6, 7));
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].centre.x, 5.0f);
  EXPECT_EQ(queries[0].centre.z, 7.0f);
  EXPECT_EQ(queries[0].radius, 10.0f);
  // Twenty regions are offered and fifteen kept, in the order the service gave them.
  EXPECT_EQ(tree_near_nodes().count, 15u);
  EXPECT_EQ(tree_near_nodes().nodes[0], &fake_regions[0]);
  tree_manager_frame(vector3d(0, 0, 0));
  EXPECT_EQ(tree_near_nodes().count, 15u) << "the list starts afresh each frame";
  tree_manager_shutdown();
}

TEST(TreeClock, TheFirstCallStartsFromZeroAndRestartsTheWindClockOnlyOnce) {
  // The shutdown makes the next speedtree_update_clock the first one again, whatever ran before
  // this test.
  tree_manager_shutdown();
  platform::game_clock_set_driven(true, 0);
  tree_frame_update(nullptr);  // starts the wind clock at counter time 0
  platform::game_clock_advance_ms(4000.0);
  // Four seconds would have put the wind at 4 / 4 = 1.0, so a last time of 0 shows that this first
  // call restarted it.
  speedtree_update_clock(12.5f);
  EXPECT_EQ(speedtree_clock().previous, 0.0f);
  EXPECT_EQ(speedtree_clock().current, 12.5f);
  tree_frame_update(nullptr);
  EXPECT_EQ(tree_wind().last_time(), 0.0f) << "the wind's state started again with the clock";
  platform::game_clock_advance_ms(4000.0);
  speedtree_update_clock(13.0f);
  EXPECT_EQ(speedtree_clock().previous, 12.5f);
  EXPECT_EQ(speedtree_clock().current, 13.0f);
  // Only the four seconds since the restart count, giving 1.0. Another restart would give 0, and
  // no restart at all 2.0.
  tree_frame_update(nullptr);
  EXPECT_NEAR(tree_wind().last_time(), 1.0f, 1e-4f) << "not started again on later calls";
  tree_manager_shutdown();
  platform::game_clock_set_driven(false);
}

TEST(TreeShutdown, LeavesNoKitObjectAlive) {
  // The final checks compare with absolute zero and not with an earlier count, so whatever other
  // tests left behind has to go first.
  tree_manager_shutdown();
  SpeedTreeManager& m = speedtree_manager();
  m.create_instance_pool();
  std::vector<uint8_t> model = model_bytes();
  tree_species* s = m.load_species_from("redmaple_rt", 0, model.data(), static_cast<uint32_t>(model.size()));
  ASSERT_NE(s, nullptr);
  for (int n = 0; n < 3; ++n) m.create_instance(s, reinterpret_cast<void*>(4), {0, 0, 0}, 0, 1);
  // One batch is retired and one tree still placed when the shutdown comes, so it must clear both.
  m.remove_region(reinterpret_cast<void*>(4));
  m.create_instance(s, reinterpret_cast<void*>(5), {0, 0, 0}, 0, 1);
  EXPECT_GT(tree_kit_tree::live_objects(), 0u);
  tree_manager_shutdown();
  EXPECT_EQ(tree_kit_tree::live_objects(), 0u);
  EXPECT_EQ(m.loaded_species(), 0u);
  // The kit's static settings go back as well: the number of wind matrices is 1 again after being
  // 7 with a species loaded.
  EXPECT_EQ(tree_kit_tree::num_wind_matrices(), 1u);
}

}  // namespace
