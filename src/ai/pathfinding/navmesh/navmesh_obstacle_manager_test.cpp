/*
 * Tests two obstacle managers: the navmesh one, whose destructor must take its own records and no
 * others out of a navmesh's list, and the pathfinder one, which looks types up in a default list
 * and decides which entities are obstacles. The first is run against a small loaded graph. The
 * second needs a pack holding the list, loaded and then made current through
 * resource_context_scope.
 */
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"

#include <gtest/gtest.h>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/default_values.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

TEST(NavmeshObstacleManager, DestroyingItTakesEachRecordOutOfItsNavmesh) {
  region_kit kit;
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(1, 1));
  ai_pf_region_graph* graph = kit.load(g, 1);
  ASSERT_NE(graph, nullptr);
  navmesh* mesh = graph->get_navmesh(0);
  ASSERT_NE(mesh->obstacles, nullptr);
  EXPECT_TRUE(mesh->obstacles->empty());
  // Declared outside the inner block because the navmesh's list still points to it after the
  // manager is gone.
  navmesh_obstacle stranger{mesh, {}};
  {
    // The block's end runs the destructor while the graph is still loaded, as remove_record reads
    // each record's navmesh.
    navmesh_obstacle_manager manager;
    for (int i = 0; i < 3; ++i) {
      auto* record = new navmesh_obstacle{mesh, {vector3d(float(i), 0, 0)}};
      manager.obstacles.push_back(record);
      manager.obstacles_by_id[i] = record;
      mesh->obstacles->push_back(record);
      // The list becomes record 0, record 1, stranger, record 2, so records are erased on both
      // sides of the one that must stay.
      if (i == 1) mesh->obstacles->push_back(&stranger);  // not the manager's
    }
  }
  // Only the stranger is left, its place kept.
  ASSERT_EQ(mesh->obstacles->size(), 1u);
  EXPECT_EQ((*mesh->obstacles)[0], &stranger);
  // With no records the manager only frees its containers.
  { navmesh_obstacle_manager empty; }
}

TEST(NavmeshObstacleManager, TheScriptsObstaclesAreHandleOneAndRecordNothing) {
  EXPECT_EQ(navmesh_obstacle_manager_create_obstacle({0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, 1, 2, 3), 1u);
  navmesh_obstacle_manager_destroy_obstacle(1);
}

class ObstacleTypes : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    register_mash_classes();
    // The handler table is emptied before the AI handlers go in, and again in TearDown so that
    // they do not reach a later test.
    resource_handler_table_reset();
    install_ai_resource_handlers();
  }
  void TearDown() override {
    resource_handler_table_reset();
    entity_test::world_fixture::TearDown();
  }
};

class test_entity : public entity_base {
 public:
  explicit test_entity(bool vehicle) : vehicle_(vehicle) {}
  bool is_vehicle() const override { return vehicle_; }

 private:
  bool vehicle_;
};

TEST_F(ObstacleTypes, ListedTypesAreNotObstacles) {
  pack_writer w;
  w.add(pathfinder_default_obstacle_list_name, default_values_resource_type,
        default_values_image({als_param_desc::of_int("crate", 7), als_param_desc::of_int("lamp_post", 0)}));
  pack_test::loaded_pack pack(w);
  {
    // The scope covers the load alone, so the pack is no longer current when the manager makes its
    // first lookup.
    resource_context_scope scope(&pack.slot);
    ASSERT_FALSE(pack.slot.load_step(nullptr));
  }
  pathfinder_obstacle_manager manager;
  // Nothing current on first use: no list yet, nothing listed.
  bool found = true;
  EXPECT_EQ(manager.find_type(compute_string_hash("crate"), &found), 0);
  EXPECT_FALSE(found);
  // From here the pack is current. The same manager must now find the list, so its earlier miss
  // may not be remembered.
  resource_context_scope scope(&pack.slot);
  struct row {
    const char* type;
    int32_t value;
    // The value alone cannot tell: lamp_post is listed with 0, and barrel, which is absent, gives
    // 0 too.
    bool listed;
  } rows[] = {{"crate", 7, true}, {"lamp_post", 0, true}, {"barrel", 0, false}};
  for (const row& c : rows) {
    EXPECT_EQ(manager.find_type(compute_string_hash(c.type), &found), c.value) << c.type;
    EXPECT_EQ(found, c.listed) << c.type;
  }
  EXPECT_NE(manager.get_default_list(), nullptr);

  test_entity plain(false), vehicle(true);
  struct entity_row {
    test_entity* e;
    uint32_t flags;
    const char* type;
    bool obstacle;
  } entities[] = {
      {&plain, entity_base::flag_mesh_collider, "barrel", true},   // absent from the list
      {&plain, entity_base::flag_mesh_collider, "crate", false},   // listed
      {&plain, 0, "barrel", false},                                // no obstacle flag
      {&vehicle, entity_base::flag_mesh_collider, "barrel", false},
  };
  // No entity at all counts as an obstacle.
  EXPECT_TRUE(manager.is_obstacle(nullptr));
  for (const entity_row& c : entities) {
    // Several rows share one entity, so flags and type are both set anew for each row.
    c.e->flags = c.flags;
    c.e->type_hash = compute_string_hash(c.type);
    EXPECT_EQ(manager.is_obstacle(c.e), c.obstacle) << c.type << " " << c.flags;
  }
  pack.slot.unload_step(nullptr);
}

}  // namespace
