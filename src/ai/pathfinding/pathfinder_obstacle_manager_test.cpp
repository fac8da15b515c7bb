/*
 * Checks that the list is looked up lazily and kept, and that listing, flag and vehicle status
 * together decide what can be held. Each test registers the mash classes and installs the resource
 * handlers before it loads a pack holding the list, and makes the pack's slot current while
 * loading. It unloads the pack before the handler table is reset.
 */
#include "ai/pathfinding/pathfinder_obstacle_manager.h"

#include <gtest/gtest.h>

#include "ai/data/ai_resource_handlers.h"
#include "ai/data/default_values.h"
#include "entity/model/entity_base.h"
#include "core/strings/string_hash.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

TEST(PathfinderObstacleManager, TheDefaultListIsFetchedOnFirstUseAndKept) {
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  {
    pack_writer w;
    w.add("dvx_default_obstacle_list", default_values_resource_type,
          default_values_image({als_param_desc::of_int("car_industrial", 1)}));
    pack_test::loaded_pack pack(w);
    {
      resource_context_scope scope(&pack.slot);
      ASSERT_NE(pack.slot.directory, nullptr);
      ASSERT_FALSE(pack.slot.load_step(nullptr));
    }
    // Built after the loading scope has closed, so its first lookup runs with no context although
    // the pack is loaded.
    pathfinder_obstacle_manager manager;
    // No context current: nothing found, and nothing kept.
    EXPECT_EQ(manager.get_default_list(), nullptr);
    const default_values* list = nullptr;
    {
      resource_context_scope scope(&pack.slot);
      // The earlier null was not kept, so this call looks again and finds the list.
      list = manager.get_default_list();
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->get_int(h("car_industrial")), 1);
    }
    // Kept: answered outside the context too.
    EXPECT_EQ(manager.get_default_list(), list);
    pack.slot.unload_step(nullptr);
  }
  resource_handler_table_reset();
}

// A climber holds on to the static world and to listed entities only;
// vehicles and entities without the obstacle flag never, listed or not.
TEST(PathfinderObstacleManager, OnlyListedFlaggedEntitiesAreSurfacesToHold) {
  // Has the flag and a listed type, so only the is_vehicle override can make the manager refuse
  // it.
  struct vehicle_like : entity_base {
    vehicle_like() : entity_base(string_hash("car_industrial"), entity_base::flag_mesh_collider) {}
    bool is_vehicle() const override { return true; }
  };
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  {
    pack_writer w;
    // The crate's value is 0 to show that presence in the list decides, not the stored number.
    w.add("dvx_default_obstacle_list", default_values_resource_type,
          default_values_image({als_param_desc::of_int("car_industrial", 1), als_param_desc::of_int("crate", 0)}));
    pack_test::loaded_pack pack(w);
    // Stays open to the end of the block, because the manager first fetches its list inside the
    // checks below.
    resource_context_scope scope(&pack.slot);
    ASSERT_FALSE(pack.slot.load_step(nullptr));
    pathfinder_obstacle_manager manager;
    entity_base crate(string_hash("crate"), entity_base::flag_mesh_collider);
    crate.type_hash = h("crate");
    // Shares the crate's listed type hash, so the missing flag alone accounts for its refusal.
    entity_base unflagged_crate(string_hash("crate2"), 0);
    unflagged_crate.type_hash = h("crate");
    entity_base barrel(string_hash("barrel"), entity_base::flag_mesh_collider);
    barrel.type_hash = h("barrel");
    vehicle_like car;
    car.type_hash = h("car_industrial");
    EXPECT_TRUE(manager.accepts_surface_entity(nullptr));
    EXPECT_TRUE(manager.accepts_surface_entity(&crate)) << "listed, whatever its value";
    EXPECT_FALSE(manager.accepts_surface_entity(&unflagged_crate));
    EXPECT_FALSE(manager.accepts_surface_entity(&barrel)) << "not listed";
    EXPECT_FALSE(manager.accepts_surface_entity(&car));
    EXPECT_TRUE(manager.is_obstacle(&barrel)) << "the obstacle test answers the other way";
    pack.slot.unload_step(nullptr);
  }
  resource_handler_table_reset();
}

}  // namespace
