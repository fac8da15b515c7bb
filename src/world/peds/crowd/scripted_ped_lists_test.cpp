/*
 * Checks the order, duplicate handling and game calls of the ped and vendor lists. The fixture
 * swaps three world_game services for recorders that append text to g_calls, so a test can compare
 * both which calls were made and their sequence. Entities are built on the stack after the handle
 * table is set up and are gone before it is freed.
 */
#include "world/peds/crowd/scripted_ped_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"

namespace {

std::vector<std::string> g_calls;

std::string tag(entity_base* e) { return std::to_string(e->handle); }

class ScriptedPeds : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    ped_lists().clear();
    g_calls.clear();
    // Starts from a copy of the current services, so installing it replaces three of them and
    // keeps the rest.
    world_game_services s = world_game();
    s.ped_reset = [](entity_base* e) { g_calls.push_back("reset " + tag(e)); };
    s.apply_conglomerate_value = [](entity_base* e, float v) {
      g_calls.push_back("value " + tag(e) + " " + std::to_string(static_cast<int>(v)));
    };
    s.ped_setup = [](entity_base* e) { g_calls.push_back("setup " + tag(e)); };
    world_game.install(s);
  }
  void TearDown() override {
    // Undoes the three replacements, so the recorders do not serve later tests.
    world_game.reset(&world_game_services::ped_reset);
    world_game.reset(&world_game_services::apply_conglomerate_value);
    world_game.reset(&world_game_services::ped_setup);
    ped_lists().clear();
    entity_handle_table_free();
  }
};

// A conglomerate in the eyes of the type test.
class test_conglomerate : public entity {
 public:
  test_conglomerate() : entity(string_hash("crowd_congl"), 0) {}
  bool is_conglomerate() const override { return true; }
};

TEST_F(ScriptedPeds, PedsAreListedOnceAtTheFrontOrTheEnd) {
  entity a(string_hash("ped_a"), 0), b(string_hash("ped_b"), 0), c(string_hash("ped_c"), 0);
  peds_add_ped_entity(a.handle, 0.0f);
  peds_add_ped_entity(b.handle, 0.0f);
  peds_add_ped_entity(c.handle, 1.0f);
  peds_add_ped_entity(a.handle, 1.0f);  // already listed: nothing
  peds_add_ped_entity(0, 0.0f);         // no entity: nothing
  // The third ped was added with a flag of 1 and goes in front; the repeated add of the first,
  // also with 1, does not move it.
  EXPECT_EQ(ped_lists().peds, (std::vector<uint32_t>{c.handle, a.handle, b.handle}));
  std::vector<std::string> expected = {"reset " + tag(&a), "setup " + tag(&a), "reset " + tag(&b),
                                       "setup " + tag(&b), "reset " + tag(&c), "setup " + tag(&c)};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ScriptedPeds, ConglomeratesGetTheValueAndMarkedTablesSkipTheSetUp) {
  // It has no interface table, so the set-up still runs, after the value.
  test_conglomerate g;
  entity marked(string_hash("ped_marked"), 0);
  marked.interfaces = new entity_interface_table();
  marked.interfaces->mask = 1u << 15;
  peds_add_ped_entity(g.handle, 0.0f);
  peds_add_ped_entity(marked.handle, 0.0f);
  std::vector<std::string> expected = {"reset " + tag(&g), "value " + tag(&g) + " 2", "setup " + tag(&g),
                                       "reset " + tag(&marked)};
  EXPECT_EQ(g_calls, expected);
  // The test made the table, so it frees it and clears the pointer before the entity is destroyed.
  delete marked.interfaces;
  marked.interfaces = nullptr;
}

TEST_F(ScriptedPeds, VendorsAreAppendedWithoutResetOrSetUp) {
  test_conglomerate g;
  entity v(string_hash("vendor"), 0);
  peds_add_vendor_entity(v.handle);
  peds_add_vendor_entity(g.handle);
  peds_add_vendor_entity(v.handle);
  EXPECT_EQ(ped_lists().vendors, (std::vector<uint32_t>{v.handle, g.handle}));
  EXPECT_TRUE(ped_lists().peds.empty());
  // The repeated vendor adds no call, and the plain one never made any.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"value " + tag(&g) + " 2"}));
}

}  // namespace
