/*
 * Checks the walkable test directly, then through the collision filters' hook before and after it
 * is installed. The type list and the hook are shared state, so TearDown clears both for the next
 * test.
 */
#include "app/city_links/pathfinder_collision_link.h"

#include <gtest/gtest.h>

#include "ai/pathfinding/pathfinder_walkable.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"

namespace {

class car_stand_in : public entity_base {
 public:
  bool is_vehicle() const override { return true; }
};

class PathfinderCollisionLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table is global, so it is set up only when nothing has done so yet.
    if (g_entity_handle_table.slots == nullptr) entity_handle_table_init();
  }
  void TearDown() override {
    pathfinder_set_walkable_types(nullptr, 0);
    remove_pathfinder_collision_services();
  }
};

TEST_F(PathfinderCollisionLink, ListedTypesWithTheSurfaceFlagAndNoVehicles) {
  const uint32_t types[] = {0x1111u, 0x2222u};
  pathfinder_set_walkable_types(types, 2);
  entity_base listed, unlisted, unflagged;
  car_stand_in car;
  // Each rejected entity breaks one rule alone: the car and the unflagged one carry the listed
  // type 0x2222, while the unlisted one has the flag but type 0x3333.
  listed.type_hash = car.type_hash = unflagged.type_hash = 0x2222u;
  unlisted.type_hash = 0x3333u;
  listed.flags = unlisted.flags = car.flags = entity_base::flag_mesh_collider;
  unflagged.flags = 0;
  EXPECT_TRUE(pathfinder_accepts_walkable_entity(nullptr));
  EXPECT_TRUE(pathfinder_accepts_walkable_entity(&listed));
  EXPECT_FALSE(pathfinder_accepts_walkable_entity(&unlisted));
  EXPECT_FALSE(pathfinder_accepts_walkable_entity(&unflagged));
  EXPECT_FALSE(pathfinder_accepts_walkable_entity(&car));

  // The collision filters see the list once the hook is installed.
  EXPECT_FALSE(collision_filter_hooks().pathfinder_accepts_walkable_entity(&listed));
  install_pathfinder_collision_services();
  EXPECT_TRUE(collision_filter_hooks().pathfinder_accepts_walkable_entity(&listed));
  // Emptying the list changes the hook's answer without another install, because the test consults
  // the current list on each call.
  pathfinder_set_walkable_types(nullptr, 0);
  EXPECT_FALSE(collision_filter_hooks().pathfinder_accepts_walkable_entity(&listed));
}

}  // namespace
