/*
 * Drives the collection handler through load and unload passes against a region table of two
 * districts. The fixture replaces the game's add and remove services with recorders that log their
 * calls and advance a driven clock, so the point where a budget runs out follows from the anchor
 * count and not from real time. The handler keeps its position between calls, so a test offers the
 * same entry again until it answers 0, and starts a new pass before unloading. The last test puts
 * the default services back and checks the marker entities they make.
 */
#include "world/objects/city_shape/anchor_collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/game_clock.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "fixtures/physics_data/anchor_collection_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/streaming/time_budget.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/marker.h"
#include "entity/model/services/entity_world_services.h"
#include "world/missions/parked_entity_pool.h"
#include "world/support/anchor_markers.h"

namespace {

// What the anchor system was asked, in order: +index for an add (with
// whether a region came along), -index - 1 for a removal.
std::vector<int> g_calls;
// Filled by adds alone, so its entries line up with the non-negative entries of g_calls.
std::vector<region*> g_regions_given;
// Milliseconds the driven clock moves per recorded call. At 0 the clock stands still, and only a
// budget already spent on entry can stop the handler.
double g_ms_per_anchor = 0.0;

district_graph read(const district_graph_writer& w) {
  std::vector<uint8_t> bytes = w.build();
  district_graph g;
  EXPECT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
  return g;
}

struct loaded_collection : trigger_test::loaded_resource {
  explicit loaded_collection(uint32_t anchors)
      : loaded_resource(anchor_collection_image(anchors), anchor_collection_resource_type, "DISTRICT_A_ANCHORS") {}
  explicit loaded_collection(const std::vector<anchor_point>& points)
      : loaded_resource(anchor_collection_image(points), anchor_collection_resource_type, "DISTRICT_A_ANCHORS") {}
  anchor_collection* object() { return static_cast<anchor_collection*>(entry.object); }
};

// Puts the recorders, the region table and a driven clock in place around a handler whose pack
// belongs to the first district.
class AnchorCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_regions_given.clear();
    g_ms_per_anchor = 0.0;
    {
      // Starts from the services in force so that installing the struct changes the two anchor
      // calls and keeps the rest.
      world_game_services in_force = world_game();
      in_force.add_anchor = [](anchor_collection*, uint32_t index, region* r) {
                               g_calls.push_back(static_cast<int>(index));
                               g_regions_given.push_back(r);
                               platform::game_clock_advance_ms(g_ms_per_anchor);
                             };
      in_force.remove_anchor = [](anchor_collection*, uint32_t index) {
                               // The shift by one keeps the removal of anchor 0 apart from its
                               // addition: index 0 is logged as -1, index 2 as -3.
                               g_calls.push_back(-static_cast<int>(index) - 1);
                               platform::game_clock_advance_ms(g_ms_per_anchor);
                             };
      world_game.install(in_force);
    }
    // Two districts; the pack is the first one's.
    table = std::make_unique<region_table>(read(district_grid(2, 1, 100, 40, "da")));
    // The handler looks its region up through the world's table, so the table must be set before
    // an entry is processed.
    set_world_region_table(table.get());
    platform::game_clock_set_driven(true);
    // The key carries the hash of the first district's name, which is what makes the region lookup
    // find regions[0].
    slot.key = resource_key(string_hash(district_grid_name("da", 0, 0).c_str()).value, 95);
    handler = std::make_unique<anchor_collection_resource_handler>(&slot, anchor_collection_resource_type);
    handler->begin_pass(0);
  }
  void TearDown() override {
    // The handler goes first because it may still hold a region of the table, and the world's
    // pointer is cleared before the table is freed.
    handler.reset();
    platform::game_clock_set_driven(false);
    set_world_region_table(nullptr);
    table.reset();
    world_game.reset(&world_game_services::add_anchor);
    world_game.reset(&world_game_services::remove_anchor);
  }
  region* the_region() { return table->regions[0]; }
  std::unique_ptr<region_table> table;
  worldly_pack_slot slot;
  std::unique_ptr<anchor_collection_resource_handler> handler;
};

TEST_F(AnchorCollections, AnEmptyCollectionIsNotLinkedAndFinishesAtOnceInItsRegion) {
  size_t linked_before = anchor_collection_list().size();
  loaded_collection c(0);
  EXPECT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
  EXPECT_EQ(anchor_collection_list().size(), linked_before);
  EXPECT_EQ(c.object()->list_element, nullptr);
  EXPECT_EQ(the_region()->anchor_collection, c.object());
  EXPECT_EQ(c.object()->name, c.entry.name);
  EXPECT_EQ(handler->next_anchor, -1);
}

// The spent budget stops the loop, but completion is decided by comparing the position with the
// count: 0 of 0 anchors is already complete, so the region is set in the same call.
TEST_F(AnchorCollections, ABudgetOfZeroAddsNoAnchorButCompletesAnEmptyCollection) {
  time_budget spent(0.0f);
  loaded_collection empty(0);
  EXPECT_EQ(handler->process_entry(0, &empty.entry, &spent), 0u);
  EXPECT_EQ(the_region()->anchor_collection, empty.object());
  EXPECT_EQ(handler->next_anchor, -1);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(AnchorCollections, TheBudgetIsCheckedBeforeEachAnchorAndTheNextStepGoesOn) {
  size_t linked_before = anchor_collection_list().size();
  loaded_collection c(7);
  time_budget spent(0.0f);
  // The first call unmashes and links the collection before it looks at the budget. The position
  // therefore moves from -1 to 0 and the list grows by one although no anchor is added.
  EXPECT_EQ(handler->process_entry(0, &c.entry, &spent), 1u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(handler->next_anchor, 0);
  EXPECT_EQ(anchor_collection_list().size(), linked_before + 1);
  // The collection keeps the address of its element, which std::list leaves valid while other
  // elements come and go.
  EXPECT_EQ(c.object()->list_element, &anchor_collection_list().back());

  // 0.4 ms per anchor against a 1 ms budget: anchors at 0, 0.4 and 0.8 ms.
  g_ms_per_anchor = 0.4;
  // The budget is given in seconds. After the third anchor the clock stands at 1.2 ms, so the
  // check before the fourth ends the step.
  time_budget budget(0.001f);
  EXPECT_EQ(handler->process_entry(0, &c.entry, &budget), 1u);
  EXPECT_EQ(g_calls, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(the_region()->anchor_collection, nullptr) << "a region hears of its collection once it is complete";

  // The next step adds anchors 3 to 5 and the one after it anchor 6: 3 + 3 + 1 makes the seven,
  // with no index repeated or skipped.
  budget.restart(0.001f);
  EXPECT_EQ(handler->process_entry(0, &c.entry, &budget), 1u);
  budget.restart(0.001f);
  EXPECT_EQ(handler->process_entry(0, &c.entry, &budget), 0u);
  EXPECT_EQ(g_calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The region is looked up once, when the collection is started, and has to survive the steps in
  // between.
  for (region* r : g_regions_given) EXPECT_EQ(r, the_region());
  EXPECT_EQ(the_region()->anchor_collection, c.object());
  EXPECT_EQ(handler->next_anchor, -1);
}

TEST_F(AnchorCollections, UnloadingRemovesEveryAnchorFromTheFirstThenUnlinksAndReleases) {
  size_t linked_before = anchor_collection_list().size();
  loaded_collection c(3);
  ASSERT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
  ASSERT_EQ(the_region()->anchor_collection, c.object());
  g_calls.clear();
  handler->begin_pass(1);
  time_budget spent(0.0f);
  // With the budget spent, the unload takes its position at 0 but removes nothing, and the block
  // must stay in use until the last anchor is gone.
  EXPECT_EQ(handler->process_entry(1, &c.entry, &spent), 1u);
  EXPECT_TRUE(c.in_use());
  EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
  EXPECT_EQ(g_calls, (std::vector<int>{-1, -2, -3}));
  EXPECT_EQ(the_region()->anchor_collection, nullptr);
  EXPECT_EQ(anchor_collection_list().size(), linked_before);
  EXPECT_EQ(c.object()->list_element, nullptr);
  EXPECT_FALSE(c.in_use());
  EXPECT_EQ(handler->next_anchor, -1);
  // Offered again (a second unload pass), the released block is left alone.
  EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
  // The cleared in-use flag makes the handler return before its removal loop, so the count stays
  // at three.
  EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(AnchorCollections, EachAnchorIsAPointOfTheCollectionOfferedByIndex) {
  // Static, so that the recorder below can reach it without a capture.
  static std::vector<vector3d> seen;
  seen.clear();
  world_game_services reads = world_game();
  reads.add_anchor = [](anchor_collection* c, uint32_t index, region*) { seen.push_back(*c->anchor(index)); };
  reads.remove_anchor = [](anchor_collection* c, uint32_t index) { EXPECT_NE(c->anchor(index), nullptr); };
  // Lies over the fixture's recorders until the test body ends, which is before TearDown resets
  // both services.
  scoped_install<world_game_services> reading(world_game, reads);
  loaded_collection c(std::vector<anchor_point>{{1.5f, 2, -3}, {40, 8.25f, 0}, {-7, 0, 1e4f}});
  ASSERT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
  ASSERT_EQ(seen.size(), 3u);
  // These values are exact in a float, so they can be compared for equality.
  const float expected[3][3] = {{1.5f, 2, -3}, {40, 8.25f, 0}, {-7, 0, 1e4f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].x, expected[i][0]);
    EXPECT_EQ(seen[i].y, expected[i][1]);
    EXPECT_EQ(seen[i].z, expected[i][2]);
  }
  EXPECT_EQ(c.object()->anchor_count(), 3u);
  EXPECT_EQ(c.object()->anchor(3), nullptr) << "beyond the count";
  // Unloads while the reading services are still installed, so the removal check sees that the
  // anchors are readable until they are removed.
  handler->begin_pass(1);
  EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
}

// A failed region lookup is no error: the anchors are added with a null region, and neither
// district receives the collection.
TEST_F(AnchorCollections, APackThatNamesNoRegionLoadsItsAnchorsWithoutOne) {
  slot.key = resource_key(string_hash("somewhere_else").value, 95);
  loaded_collection c(2);
  EXPECT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
  EXPECT_EQ(g_calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_regions_given, (std::vector<region*>{nullptr, nullptr}));
  EXPECT_EQ(the_region()->anchor_collection, nullptr);
  EXPECT_EQ(table->regions[1]->anchor_collection, nullptr);
  handler->begin_pass(1);
  EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
}

TEST_F(AnchorCollections, ABlockTooShortForItsCollectionIsReportedAndSkipped) {
  loaded_collection c(4);
  c.resize(20);  // the header and a few bytes: no room for the object
  // The failed unmash returns before the position leaves -1, so the handler is ready for another
  // entry at once.
  EXPECT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(handler->next_anchor, -1);
  handler->begin_pass(1);
  // The unload pass still offers the failed entry, and must finish it without removing anchors
  // that were never added.
  EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
  EXPECT_TRUE(g_calls.empty());
}

world_entity_list* g_marker_list = nullptr;

// Without an installed anchor system the handler stands a pooled marker at
// each anchor, filed in the pack's region, and gives them all back when the
// pack unloads.
TEST_F(AnchorCollections, ByDefaultEachAnchorGetsAPooledMarkerInItsRegionUntilTheUnload) {
  // Takes the fixture's recorders off again so that the default services run.
  world_game.reset(&world_game_services::add_anchor);
  world_game.reset(&world_game_services::remove_anchor);
  // The handle table is set up before the markers exist and freed after the pool and the scoped
  // services are gone.
  entity_handle_table_init();
  world_entity_list list;
  g_marker_list = &list;
  entity_world_services world = entity_world();
  world.world_exists = [] { return true; };
  entity_region_services regions = entity_regions();
  // Files entities in the region itself, so that the test can count them there.
  regions.region_add_entity = [](region* r, entity* e) { r->add_entity(e); };
  regions.region_remove_entity = [](region* r, entity* e) { r->remove_entity(e); };
  {
    scoped_install<entity_world_services> entities(entity_world, world);
    scoped_install<entity_region_services> filing(entity_regions, regions);
    scoped_game_state scene({.world_entities = g_marker_list});
    anchor_pool_create();
    loaded_collection c(std::vector<anchor_point>{{1.5f, 2, -3}, {40, 8.25f, 0}, {-7, 0, 1e4f}});
    ASSERT_EQ(handler->process_entry(0, &c.entry, nullptr), 0u);
    EXPECT_EQ(anchor_marker_count(c.object()), 3u);
    // Three of the pool's 512 markers are in use.
    EXPECT_EQ(anchor_pool()->free_count, 509);
    EXPECT_EQ(the_region()->entities.size(), 3u);
    anchor_marker* m = anchor_marker_of(c.object(), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(the_region()->entities.count(m) != 0);
    vector3d at(0, 0, 0);
    m->get_abs_position(at);
    EXPECT_EQ(at.x, 40.0f);
    EXPECT_EQ(at.y, 8.25f);

    handler->begin_pass(1);
    EXPECT_EQ(handler->process_entry(1, &c.entry, nullptr), 0u);
    EXPECT_EQ(anchor_marker_count(c.object()), 0u);
    // The markers return to the pool and are not destroyed, so the free count is back at 512.
    EXPECT_EQ(anchor_pool()->free_count, 512);
    EXPECT_TRUE(the_region()->entities.empty());
    // The pool is destroyed while the scoped services and game state are still in force; the
    // world's list must be empty afterwards.
    anchor_pool_destroy();
    EXPECT_TRUE(list.entities.empty());
  }
  g_marker_list = nullptr;
  entity_handle_table_free();
}

}  // namespace
