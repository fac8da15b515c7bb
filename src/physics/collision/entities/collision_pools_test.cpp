#include "physics/collision/entities/collision_pools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "physics/collision_frame.h"

// The collision layer's scratch pools stay with their owners; each keeps
// the name, element size and alignment the start-up gave it.
TEST(CollisionPools, EachPoolKeepsItsNameSizeAndAlignment) {
  const struct {
    entity_pool& pool;
    const char* name;
    uint32_t element_size, alignment;
  } cases[] = {
      {capsule_snapshot_pool(), "subdivision_node_capsule_snapshot", 48, 16},
      {convex_hull_snapshot_pool(), "subdivision_node_convex_hull_snapshot", 112, 16},
      {tri_snapshot_pool(), "subdivision_node_tri_snapshot", 112, 16},
      {primitive2_list_pool(), "primitive2_list_t", 12, 4},
      {closest_points_pair_pool(), "closest_points_pair_t", 60, 4},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.pool.name(), c.name);
    EXPECT_EQ(c.pool.element_size(), c.element_size) << c.name;
    void* e = c.pool.take();
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % c.alignment, 0u) << c.name;
    c.pool.give_back(e);
  }
}
