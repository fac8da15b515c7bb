/*
 * Runs the group against a recording destroy service, with one entity already gone, to check
 * order, skipping and cleanup.
 */
#include "world/weapons/spawned_entity_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/scene_entity_container.h"
#include "entity/model/entity_test_support.h"

namespace {

std::vector<entity_base*> g_destroyed;

class SpawnedEntityGroup : public entity_test::world_fixture {};

TEST_F(SpawnedEntityGroup, DestroysTheLiveEntitiesInOrderAndForgetsEveryHandle) {
  scene_entity_world_services s = {};
  // The service only records the pointer, so the stack entities a and c are not really destroyed.
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  entity a, c;
  auto gone = std::make_unique<entity>();
  spawned_entity_group group(0x44);
  EXPECT_EQ(group.owner, 0x44u);
  group.add(a.handle);
  group.add(gone->handle);
  group.add(c.handle);
  // Its handle stays in the group but no longer resolves, leaving a and c.
  gone.reset();
  group.destroy_all();
  EXPECT_EQ(g_destroyed, (std::vector<entity_base*>{&a, &c}));
  EXPECT_TRUE(group.handles.empty());
  EXPECT_EQ(group.handles.capacity(), 0u);
}

}  // namespace
