#include "hero/cameras/camera_node_pool.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct released_pool {
  released_pool() { camera_node_pool_release(); }
  ~released_pool() { camera_node_pool_release(); }
};

TEST(camera_node_pool, GrowsTenBlocksOfNodesInAddressOrder) {
  released_pool scope;
  camera_map_node* first = camera_node_pool_grow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  // The block's nodes come off the free list in increasing address order.
  for (uint32_t i = 0; i < camera_nodes_per_block; ++i) EXPECT_EQ(camera_node_take(), first + i) << i;
  for (uint32_t i = 1; i < camera_node_block_limit; ++i) EXPECT_NE(camera_node_pool_grow(), nullptr) << i;
  EXPECT_EQ(camera_node_pool_block_count(), 10u);
  EXPECT_EQ(camera_node_pool_grow(), nullptr);  // the eleventh
  EXPECT_EQ(camera_node_pool_block_count(), 10u);
}

TEST(camera_node_pool, MapTakesAndClearsThroughTheFreeList) {
  released_pool scope;
  camera_map map{};
  // Keys 0x0102 and 0x0133 share bucket 1; 0x0205 lies in bucket 2.
  const uint32_t keys[3] = {0x0102, 0x0133, 0x0205};
  camera_map_node* nodes[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i] = camera_node_take();
    ASSERT_NE(nodes[i], nullptr);
    nodes[i]->key = keys[i];
    uint32_t b = camera_map_bucket(keys[i]);
    nodes[i]->next = map.heads[b];
    map.heads[b] = nodes[i];
  }
  EXPECT_EQ(map.heads[1], nodes[1]);
  camera_map_node* out = nullptr;
  EXPECT_FALSE(camera_map_take(&map, 0x0101, &out));  // its bucket, not its key
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(camera_map_take(&map, 0x0102, &out));  // behind the head of its chain
  EXPECT_EQ(out, nodes[0]);
  EXPECT_EQ(map.heads[1], nodes[1]);
  EXPECT_EQ(nodes[1]->next, nullptr);
  // Without an out pointer the node goes back to the free list: it is the
  // next one taken.
  ASSERT_TRUE(camera_map_take(&map, 0x0133, nullptr));
  EXPECT_EQ(map.heads[1], nullptr);
  EXPECT_EQ(camera_node_take(), nodes[1]);
  camera_map_clear(&map);
  for (camera_map_node* head : map.heads) EXPECT_EQ(head, nullptr);
  EXPECT_EQ(camera_node_take(), nodes[2]);
  EXPECT_EQ(camera_node_pool_block_count(), 1u);
}

}  // namespace
