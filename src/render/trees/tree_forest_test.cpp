/*
 * Runs the forest from a game pack built in memory: the streamer loads the pack into partition 0,
 * the slot callback sets the forest up, and the tests place and remove regions and look at the
 * manager's counts and instances. A Forest test first fills a pack_writer, usually with
 * add_forest, then calls load_game, and only then places trees. The manager, the wind and the
 * bound collection are shared by the whole process, so the fixture clears them before and after
 * each test. The hash, name and seed tests need no pack.
 */
#include "render/trees/tree_forest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/city/tree_collection_writer.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_wind.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

TEST(TreePositionHash, WorkedValuesAndTheirRotationAndScale) {
  struct row {
    float x, y, z;
    uint32_t hash;
  };
  // (0, 0, 0): each coordinate gives h = 1013904223, t = 1013049571, r = 21.
  const row rows[] = {{0.0f, 0.0f, 0.0f, 63}};
  // All three coordinates go through the same steps, so equal ones give equal parts: 21 three
  // times is 63.
  for (const row& r : rows) EXPECT_EQ(tree_position_hash(r.x, r.y, r.z), r.hash);
  float rotation = 0.0f;
  float scale = 0.0f;
  tree_rotation_and_scale(63, &rotation, &scale);
  EXPECT_FLOAT_EQ(rotation, 151.2f);
  EXPECT_FLOAT_EQ(scale, 1.13f);
  // Hash 0 is the low end: the 50 added before the division keeps the smallest tree at half size
  // and not at nothing.
  tree_rotation_and_scale(0, &rotation, &scale);
  EXPECT_FLOAT_EQ(rotation, 0.0f);
  EXPECT_FLOAT_EQ(scale, 0.5f);
}

TEST(TreePositionHash, StaysWithinItsRangeAndDependsOnlyOnThePosition) {
  // Negative, fractional and large coordinates: the arithmetic shift and the
  // unsigned modulo keep every part in 0..49.
  const float values[] = {-8191.75f, -0.25f, 0.25f, 1.5f, 123.0f, 8191.75f};
  for (float x : values)
    for (float z : values) {
      uint32_t h = tree_position_hash(x, 2.0f, z);
      EXPECT_LE(h, 147u);
      // The same position asked for again must give the same hash, which would show any state kept
      // between calls.
      EXPECT_EQ(h, tree_position_hash(x, 2.0f, z));
    }
}

TEST(TreeSpeciesNames, TheBuiltInTableEndsAtElevenAndHasNoNamesBeyond) {
  EXPECT_STREQ(tree_species_name(0), "englishoak_rt");
  EXPECT_STREQ(tree_species_name(3), "redmaple_rt");
  EXPECT_STREQ(tree_species_name(10), "englishoak_rt_sp");
  // Empty but not null: tree_spawn skips a tree only for a null name, so index 11 still reaches
  // the fall-back.
  EXPECT_STREQ(tree_species_name(11), "");
  for (uint32_t i = 12; i < 16; ++i) EXPECT_EQ(tree_species_name(i), nullptr) << i;
}

// A game pack with the forest's resources, loaded into partition 0 with the
// forest set-up as its slot callback.
class Forest : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    // An initialised flag left by an earlier test would make the slot callback return without
    // setting anything up.
    speedtree_manager().reset();
    tree_wind().reset();
    tree_collection_set(nullptr);
    install_world_data_resource_handlers();
  }
  void TearDown() override {
    tree_collection_set(nullptr);
    speedtree_manager().reset();
    tree_wind().reset();
    system_test::TearDown();
  }

  // The seeds, wind and models of `species`, and the collection "city".
  void add_forest(pack_writer& w, const std::vector<tree_seed_line>& seeds, const std::vector<std::string>& models,
                  const std::vector<tree_collection_region>& regions, bool with_wind = true) {
    // The seed text decides which species the set-up loads, while the models only make them
    // available. Leaving out the wind text is how a test makes the set-up fail.
    w.add("SpeedTreeSeed", 97, text_bytes(tree_seed_text(seeds)));
    if (with_wind) w.add("SpeedWind", 98, text_bytes(tree_wind_text()));
    for (const auto& m : models) w.add(m, 96, text_bytes(tree_model_text()));
    w.add("city", 7, tree_collection_image(regions));
  }

  // A fatal assertion in here ends only this helper and not the test that called it, so the test's
  // later checks still run after a failed load.
  void load_game(const pack_writer& w) {
    root_.add_pack("game", w.build());
    start({1});
    resource_partition* p = resource_partition_get(0);
    ASSERT_NE(p, nullptr);
    // Set before the request is queued, so that the loaded event cannot pass before the callback
    // is in place.
    p->streamer.slot_callback = forest_setup_slot_callback;
    ASSERT_TRUE(p->streamer.queue_request("game", 0));
    p->streamer.wait_until_settled(nullptr, 0.02f);
    ASSERT_EQ(slot()->state, pack_slot_loaded);
    // Makes the game pack the current context while the collection is looked up by its name.
    resource_context_scope scope(slot());
    ASSERT_NE(tree_collection_bind_world("city", 0, nullptr), nullptr);
  }

  // The instances of a region, from every loaded species, in no order.
  std::vector<const tree_instance*> instances_of(void* region) {
    std::vector<const tree_instance*> out;
    SpeedTreeManager& m = speedtree_manager();
    for (const char* name : {"redmaple_rt", "englishoak_rt", "elmstocky_rt", "honeylocust"})
      for (uint32_t v = 0; v < 2; ++v) {
        // This lookup can also load a species, so counts of loaded species are best checked before
        // calling this helper.
        tree_species* s = m.find_or_load_species(name, v);
        if (s == nullptr) continue;
        // A bucket is keyed by the region's address cut to 32 bits, so the address is cut the same
        // way before comparing. A species that holds nothing for the region adds nothing.
        for (const auto& b : s->buckets)
          if (b.key == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)))
            for (const tree_instance* t = b.first; t != nullptr; t = t->next) out.push_back(t);
      }
    return out;
  }

  // Only the addresses of these two are used: they tell one region from another and nothing reads
  // them as regions.
  int region_a = 0;
  int region_b = 0;
};

TEST_F(Forest, TheGamePackSetsTheForestUpOnceWithSevenWindMatricesAndTwentyLeafAngles) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {17, 29}}, {"englishoak_rt", {5, -1}}}, {"redmaple_rt", "englishoak_rt"},
             {{}});
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  EXPECT_EQ(m.initialised, 1u);
  EXPECT_EQ(m.failed, 0u);
  // Setting up loads species but places no tree, so the whole pool is still free.
  EXPECT_EQ(m.free_instances(), SpeedTreeManager::pool_capacity);
  ASSERT_EQ(m.seed_list().size(), 2u);
  EXPECT_EQ(m.seed_list()[1].name, "englishoak_rt");
  // The seed text says -1, which is kept as an unsigned value and so wraps to the largest one.
  EXPECT_EQ(m.seed_list()[1].seeds[1], 0xFFFFFFFFu);
  EXPECT_EQ(m.loaded_species(), 2u);
  // The lookup ignores case, and the variant picks the seed from the line: 0 would give 17, 1
  // gives 29.
  tree_species* maple = m.find_or_load_species("RedMaple_RT", 1);
  ASSERT_NE(maple, nullptr);
  EXPECT_EQ(maple->seed, 29u);
  EXPECT_EQ(maple->variant, 1u);
  EXPECT_EQ(tree_wind().matrix_count(), 7u);
  EXPECT_EQ(tree_wind().leaf_angle_count(), 20u);
  EXPECT_FLOAT_EQ(tree_wind().settings().strength, 0.25f);
  EXPECT_EQ(tree_wind().loads(), 1u);

  // Any other event, and a second "loaded", change nothing.
  for (uint32_t event : {1u, 2u, 4u, 5u, 6u, 3u})
    EXPECT_FALSE(forest_setup_slot_callback(event, nullptr, slot(), nullptr));
  // The last event sent, 3, is the loaded one again; the initialised flag turned it away, so the
  // wind was not read a second time.
  EXPECT_EQ(tree_wind().loads(), 1u);
  EXPECT_EQ(m.seed_list().size(), 2u);
}

TEST_F(Forest, WithoutTheWindTextTheForestFailsAndPlacesNoTrees) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"}, {{0, {{0, 0, 0, 3, 0}}}}, false);
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  // Both flags are set after a failure: the set-up counts as done and is not tried again, and
  // tree_place refuses every tree.
  EXPECT_EQ(m.initialised, 1u);
  EXPECT_EQ(m.failed, 1u);
  tree_region_place(0, &region_a);
  EXPECT_EQ(m.instance_count, 0u);
  // forest_setup returns before set_quantities when the wind text is missing.
  EXPECT_EQ(tree_wind().matrix_count(), 0u);
}

TEST_F(Forest, TreesAreTurnedAndScaledByTheirPositionWheneverTheirRegionLoads) {
  pack_writer w;
  // Region 0: a maple at the origin and an oak at the same place (other
  // species, same turn); region 1: a maple elsewhere.
  add_forest(w, {{"redmaple_rt", {1, 2}}, {"englishoak_rt", {3, 4}}}, {"redmaple_rt", "englishoak_rt"},
             {{0, {{0, 0, 0, 3, 0}, {0, 0, 0, 0, 1}}}, {0, {{40, -8, 1000, 3, 1}}}});
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  // The second pass places the same regions after they were removed, so equal values there show
  // that turn and scale do not depend on load order or on which pooled instance is used.
  for (int pass = 0; pass < 2; ++pass) {
    tree_region_place(0, &region_a);
    tree_region_place(1, &region_b);
    EXPECT_EQ(m.instance_count, 3u);
    std::vector<const tree_instance*> a = instances_of(&region_a);
    ASSERT_EQ(a.size(), 2u);
    // Maple and oak get the same values, because the species takes no part in the hash.
    for (const tree_instance* t : a) {
      EXPECT_FLOAT_EQ(t->rotation, 151.2f);
      EXPECT_FLOAT_EQ(t->scale, 1.13f);
      EXPECT_EQ(t->region, &region_a);
      EXPECT_LT(t->wind_group, 7u);
      ASSERT_NE(t->record, nullptr);
    }
    std::vector<const tree_instance*> b = instances_of(&region_b);
    ASSERT_EQ(b.size(), 1u);
    // Game (10, -2, 250) lies in the kit's frame as (10, 250, -2).
    EXPECT_FLOAT_EQ(b[0]->position[0], 10.0f);
    EXPECT_FLOAT_EQ(b[0]->position[1], 250.0f);
    EXPECT_FLOAT_EQ(b[0]->position[2], -2.0f);
    float rotation;
    float scale;
    // The record's (40, -8, 1000) in quarter units; tree_place hashes this game position, before
    // the instance stores it in the kit's frame.
    tree_rotation_and_scale(tree_position_hash(10.0f, -2.0f, 250.0f), &rotation, &scale);
    EXPECT_FLOAT_EQ(b[0]->rotation, rotation);
    EXPECT_FLOAT_EQ(b[0]->scale, scale);

    tree_region_remove(&region_a);
    tree_region_remove(&region_b);
    EXPECT_EQ(m.instance_count, 0u);
    EXPECT_EQ(m.instances_in_use(), 0u);
    // Free once the frames that may still draw them have passed.
    m.recycle_instances();
    m.recycle_instances();
    // The full capacity is back, so no instance was lost on the way from placing to removal.
    EXPECT_EQ(m.free_instances(), SpeedTreeManager::pool_capacity);
    EXPECT_TRUE(instances_of(&region_a).empty());
  }
}

TEST_F(Forest, UnknownAndUnnamedSpeciesFallBackToTheMapleAndNamelessIndicesAreSkipped) {
  pack_writer w;
  // Species 11 (the empty name), 9 (no model in the pack) and 13 (no name).
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"},
             {{0, {{0, 0, 0, 11, 0}, {4, 0, 0, 9, 1}, {8, 0, 0, 13, 0}}}});
  load_game(w);
  tree_region_place(0, &region_a);
  SpeedTreeManager& m = speedtree_manager();
  // Two of the three records give a tree, both maples: the empty name and the species without a
  // model fall back, while index 13 is dropped in tree_spawn.
  EXPECT_EQ(m.instance_count, 2u);
  EXPECT_EQ(instances_of(&region_a).size(), 2u);
  EXPECT_EQ(m.find_or_load_species("honeylocust", 0), nullptr);
  EXPECT_TRUE(capture_.contains("species 13, which has no name"));
}

TEST_F(Forest, ARegionIndexBeyondTheCollectionPlacesNothingAndIsReported) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"}, {{0, {{0, 0, 0, 3, 0}}}});
  load_game(w);
  // Index 1 is the first one past this single-region collection, and the largest value checks that
  // the far end of the range is refused as well.
  tree_region_place(1, &region_a);
  tree_region_place(0xFFFFFFFFu, &region_a);
  EXPECT_EQ(speedtree_manager().instance_count, 0u);
  EXPECT_TRUE(capture_.contains("region 1 has no slot"));
  // A refused index leaves nothing behind that would stop a valid one.
  tree_region_place(0, &region_a);
  EXPECT_EQ(speedtree_manager().instance_count, 1u);
}

TEST_F(Forest, ARunOfTreesPastTheRecordsPlacesOnlyTheRecordsThere) {
  std::vector<uint8_t> image = tree_collection_image({{0, {{0, 0, 0, 3, 0}, {4, 0, 0, 3, 0}}}});
  image[16 + 44 + 4 + 6] = 9;  // the region's tree count: 9 of the 2 records
  pack_writer w;
  w.add("SpeedTreeSeed", 97, text_bytes(tree_seed_text({{"redmaple_rt", {1, 2}}})));
  w.add("SpeedWind", 98, text_bytes(tree_wind_text()));
  w.add("redmaple_rt", 96, text_bytes("model"));
  w.add("city", 7, image);
  load_game(w);
  tree_region_place(0, &region_a);
  EXPECT_EQ(speedtree_manager().instance_count, 2u);
  // The message is written before the run is shortened, so it names the nine trees claimed, 0 to
  // 8, and not the two placed.
  EXPECT_TRUE(capture_.contains("region 0 names trees 0 to 8 of 2"));
}

TEST_F(Forest, TheDemoForestPlacesThreeTreesInEachOfItsNineDistricts) {
  pack_writer w;
  add_demo_trees(w, w, "city", 9);
  load_game(w);
  EXPECT_EQ(speedtree_manager().failed, 0u);
  EXPECT_EQ(speedtree_manager().loaded_species(), 2u);
  int districts[9];
  for (uint32_t i = 0; i < 9; ++i) tree_region_place(i, &districts[i]);
  // Nine districts of three trees each.
  EXPECT_EQ(speedtree_manager().instance_count, 27u);
  EXPECT_EQ(instances_of(&districts[8]).size(), 3u);
  // No debug output at all: no tree was skipped, no region was refused and the wind text parsed
  // without an error.
  EXPECT_EQ(capture_.count(), 0u) << capture_.text();
}

TEST_F(Forest, OnlySevenSpeciesLoadAndTheEighthFallsBackToTheMaple) {
  std::vector<tree_seed_line> seeds;
  std::vector<std::string> models;
  // Seeds load in this order, so elmstocky_rt in eighth place is the one left without a species.
  const char* names[] = {"redmaple_rt",  "englishoak_rt", "englishoak_rt_lg", "englishoak_rt_sm",
                         "redmaple_rt_lg", "redmaple_rt_sm", "redmaple_rt_md", "elmstocky_rt"};
  for (const char* n : names) {
    seeds.push_back({n, {1, 2}});
    models.push_back(n);
  }
  pack_writer w;
  add_forest(w, seeds, models, {{0, {{0, 0, 0, 7, 0}}}});  // an elmstocky
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  EXPECT_EQ(m.loaded_species(), 7u);
  // Its model is in the pack, so only the limit on species can make this null.
  EXPECT_EQ(m.find_or_load_species("elmstocky_rt", 0), nullptr);
  tree_region_place(0, &region_a);
  ASSERT_EQ(m.instance_count, 1u);
  tree_species* maple = m.find_or_load_species("redmaple_rt", 0);
  ASSERT_NE(maple, nullptr);
  // The region's key in the maple's first bucket shows that the elmstocky record was placed as a
  // maple.
  EXPECT_EQ(maple->buckets[0].key, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&region_a)));
}

TEST_F(Forest, ASpeciesHoldsSixteenRegionsAndAFullPoolPlacesNoMore) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"}, {{0, {{0, 0, 0, 3, 0}}}});
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  // One region more than a species can hold; the seventeenth placement is refused and the count
  // stays at 16.
  int regions[17];
  for (int& r : regions) tree_region_place(0, &r);
  EXPECT_EQ(m.instance_count, 16u);
  // Removing one region frees its bucket, and the region that was refused before then fits: 16 - 1
  // + 1.
  tree_region_remove(&regions[0]);
  tree_region_place(0, &regions[16]);
  EXPECT_EQ(m.instance_count, 16u);
  for (int& r : regions) tree_region_remove(&r);
  // Retired instances are free again two recycles later.
  m.recycle_instances();
  m.recycle_instances();

  // Alternating between two regions keeps clear of the limit on regions, so only the empty pool
  // can stop the last five trees.
  for (uint32_t i = 0; i < SpeedTreeManager::pool_capacity + 5; ++i) tree_region_place(0, &regions[i % 2]);
  EXPECT_EQ(m.instance_count, SpeedTreeManager::pool_capacity);
  EXPECT_EQ(m.free_instances(), 0u);
}

TEST_F(Forest, TheTreeShaderIsLookedUpOnceOnTheFirstTree) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"}, {{0, {{0, 0, 0, 3, 0}}}});
  load_game(w);
  SpeedTreeManager& m = speedtree_manager();
  // The set-up does not look for the shader; tree_spawn does so when the first tree comes.
  EXPECT_FALSE(m.shader_looked_up);
  tree_region_place(0, &region_a);
  EXPECT_TRUE(m.shader_looked_up);
  EXPECT_EQ(m.tree_shader, nullptr);  // the pack holds no "SpeedTree_Shader"
  int marker = 0;
  // If the second tree looked the shader up again, it would find none and put null over this
  // marker.
  m.set_shader(&marker);
  tree_region_place(0, &region_b);
  EXPECT_EQ(m.tree_shader, &marker);
}

TEST_F(Forest, ReleasingTheCollectionLetsTheWorldHoldNoTrees) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"}, {{0, {{0, 0, 0, 3, 0}}}});
  load_game(w);
  EXPECT_TRUE(tree_collection_present());
  tree_region_place(0, &region_b);
  // The unload is only requested here; the collection is checked once the streamer has settled.
  resource_partition_get(0)->unload_all();
  resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
  EXPECT_FALSE(tree_collection_present());
  tree_region_place(0, &region_a);
  // Still 1, the tree placed in region_b before the release: placing region_a found no collection
  // and added nothing.
  EXPECT_EQ(speedtree_manager().instance_count, 1u);
  // The district placed before the release still gives its trees back.
  tree_region_remove(&region_b);
  EXPECT_EQ(speedtree_manager().instance_count, 0u);
}

TEST_F(Forest, FarTreesComeFromTheWorldsCollectionAndGoWithIt) {
  pack_writer w;
  add_forest(w, {{"redmaple_rt", {1, 2}}}, {"redmaple_rt"},
             {{0, {{0, 0, 0, 3, 0, 9}, {40, 8, -12, 3, 0, 9}, {4, 0, 4, 3, 1, 9}, {8, 0, 8, 0, 0, 9}}}});
  load_game(w);
  // No region is placed in this test: the far trees are already built from the collection that
  // load_game bound.
  tree_species* maple = speedtree_manager().find_or_load_species("redmaple_rt", 0);
  tree_species* other = speedtree_manager().find_or_load_species("redmaple_rt", 1);
  ASSERT_NE(maple, nullptr);
  ASSERT_NE(maple->buffers, nullptr);
  // Each far tree takes four vertices. The last field of a record, 9, is its bucket; the variant 1
  // maple and the oak belong to other species and are not counted here.
  EXPECT_EQ(maple->buffers->far_trees[9].vertex_count, 8u) << "two maples of variant 0 in bucket 9";
  EXPECT_EQ(other->buffers->far_trees[9].vertex_count, 4u);
  EXPECT_EQ(maple->buffers->far_trees[0].vertex_count, 0u);
  resource_partition_get(0)->unload_all();
  resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
  // The species and its buffers outlive the pack; only the far trees taken from the collection are
  // emptied.
  EXPECT_EQ(maple->buffers->far_trees[9].vertex_count, 0u);
}

TEST(TreeSeeds, TriplesUpToThirtyWhateverTheSeparators) {
  // A manager of its own, so the shared one is neither read nor changed.
  SpeedTreeManager m;
  const std::string text = "a 1 2\r\n\tb\t3 4\n  c 5";  // the last seed missing: 0
  m.parse_seeds(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_EQ(m.seed_list().size(), 3u);
  EXPECT_EQ(m.seed_list()[2].name, "c");
  // The text ends after c's first seed, so the entry is kept with 0 for the second and is not
  // dropped.
  EXPECT_EQ(m.seed_list()[2].seeds[0], 5u);
  EXPECT_EQ(m.seed_list()[2].seeds[1], 0u);
  EXPECT_EQ(m.seed_list()[1].name, "b");
  EXPECT_EQ(m.seed_list()[1].seeds[0], 3u);
  EXPECT_EQ(m.seed_list()[1].seeds[1], 4u);

  // Read within the length given: the bytes after it are not the text's,
  // and a seed the text lacks is 0.
  const std::string cut = "a 1 2 b 3 4 c 5 6";
  SpeedTreeManager within;
  // Nine characters end just after b's first seed; the 4 that follows in memory must not be read.
  within.parse_seeds(cut.data(), 9);  // "a 1 2 b 3"
  ASSERT_EQ(within.seed_list().size(), 2u);
  EXPECT_EQ(within.seed_list()[1].name, "b");
  EXPECT_EQ(within.seed_list()[1].seeds[0], 3u);
  EXPECT_EQ(within.seed_list()[1].seeds[1], 0u);

  std::string many;
  for (int i = 0; i < 35; ++i) many += "s" + std::to_string(i) + " " + std::to_string(i) + " 0 ";
  SpeedTreeManager full;
  full.parse_seeds(many.data(), static_cast<uint32_t>(many.size()));
  // 35 lines are offered and the list stops at its capacity of 30, keeping the first ones: the
  // last is s29 and the other five are dropped.
  EXPECT_EQ(full.seed_list().size(), SpeedTreeManager::seed_capacity);
  EXPECT_EQ(full.seed_list().back().name, "s29");
}

}  // namespace
