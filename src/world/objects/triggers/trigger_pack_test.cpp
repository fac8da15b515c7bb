// A district pack with a box trigger info and an anchor collection, loaded
// and unloaded through the pack system's walks.

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "fixtures/physics_data/anchor_collection_writer.h"
#include "fixtures/city/box_trigger_info_writer.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"
#include "world/objects/city_shape/anchor_collection.h"
#include "world/objects/triggers/box_trigger_info.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

uint32_t g_anchors_added = 0;

// SetUp builds the handle table, event registry and trigger manager before the region table.
// TearDown undoes them in reverse, after the base class has torn down while all of them are still
// up.
class TriggerPacks : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    entity_handle_table_init();
    event_registry_setup();
    trigger_manager_create_with_answers();
    install_world_object_resource_handlers();
    g_anchors_added = 0;
    {
      // Starts from the services already in force and replaces two, so the others keep their
      // behaviour. The pair turns anchor calls into one running balance.
      world_game_services in_force = world_game();
      in_force.add_anchor = [](anchor_collection*, uint32_t, region*) { ++g_anchors_added; };
      in_force.remove_anchor = [](anchor_collection*, uint32_t) { --g_anchors_added; };
      world_game.install(in_force);
    }
    std::vector<uint8_t> graph = district_grid(2, 1, 100, 40, "dt").build();
    district_graph g;
    ASSERT_TRUE(district_graph_read(graph.data(), static_cast<uint32_t>(graph.size()), g, "test"));
    table = std::make_unique<region_table>(g);
    set_world_region_table(table.get());
  }
  void TearDown() override {
    system_test::TearDown();
    // The global pointer is cleared before the table is freed, so it never points at a dead table.
    set_world_region_table(nullptr);
    table.reset();
    world_game.reset(&world_game_services::add_anchor);
    world_game.reset(&world_game_services::remove_anchor);
    trigger_manager_destroy_with_answers();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  std::unique_ptr<region_table> table;
};

TEST_F(TriggerPacks, ADistrictPacksTriggersAndAnchorsComeAndGoWithIt) {
  const std::string district = district_grid_name("dt", 1, 0);
  pack_writer p;
  box_trigger_info_desc vault;
  vault.trigger_name = "vault_door";
  vault.position[0] = 150;
  add_box_trigger_info(p, "VAULT.BOX_TRIG_INFPC", vault);
  add_anchor_collection(p, "ANCHORS.PCAC", 500);
  root_.add_pack(district, p.build(), 0);
  start({1}, 0x20000);

  // The request is only queued here; the pumping below carries it through to the loaded state.
  resource_partition_get(0)->streamer.queue_request(district.c_str(), 0);
  ASSERT_TRUE(pump_until([&] { return slot() != nullptr && slot()->state == pack_slot_loaded; }));
  // The lookup uses the hash of trigger_name, not the resource name the info was packed under.
  trigger* t = g_trigger_manager->find_trigger(string_hash("vault_door").value);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->is_box_trigger());
  EXPECT_FLOAT_EQ(t->get_abs_position().x, 150.0f);
  EXPECT_EQ(g_anchors_added, 500u);
  region* r = table->regions[1];
  ASSERT_NE(r->anchor_collection, nullptr);
  EXPECT_EQ(static_cast<anchor_collection*>(r->anchor_collection)->anchor_count(), 500u);
  // The pack belongs to district 1, so region 0 must stay without a collection.
  EXPECT_EQ(table->regions[0]->anchor_collection, nullptr);

  // The region pointer r stays usable after the unload because the fixture's table owns the
  // regions, not the pack.
  resource_partition_get(0)->unload_all();
  ASSERT_TRUE(pump_until_settled(0));
  EXPECT_EQ(g_trigger_manager->find_trigger(string_hash("vault_door").value), nullptr);
  EXPECT_EQ(g_trigger_manager->all.count, 0u);
  // Zero means one removal for each of the 500 additions. The counter is unsigned, so one removal
  // too many would wrap to a huge value and fail as well.
  EXPECT_EQ(g_anchors_added, 0u);
  EXPECT_EQ(r->anchor_collection, nullptr);
}

}  // namespace
