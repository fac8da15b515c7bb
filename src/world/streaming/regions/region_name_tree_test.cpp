/*
 * Checks the name tree by itself and through a region table registered as the world's. The
 * world_table fixture owns that table and registers it for the length of one test, since
 * region_index_by_name reads the global one. The other tests work on hand-linked nodes or on a
 * region_name_tree of their own.
 */
#include "world/streaming/regions/region_name_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

region_table* make_table(const district_graph_writer& w) {
  std::vector<uint8_t> bytes = w.build();
  district_graph g;
  district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
  return new region_table(g);
}

struct world_table {
  explicit world_table(const district_graph_writer& w) : table(make_table(w)) { set_world_region_table(table); }
  ~world_table() {
    // Unregistered first, so the global never points at a deleted table.
    set_world_region_table(nullptr);
    delete table;
  }
  region_table* table;
};

TEST(RegionNameTree, EveryDistrictOfAFullTableIsFoundByNameAndOthersAreNot) {
  world_table w(district_grid(40, 20, 10, 10, "d"));  // 800, the table's capacity
  ASSERT_EQ(w.table->regions.size(), 800u);
  for (size_t i = 0; i < w.table->regions.size(); ++i)
    ASSERT_EQ(region_index_by_name(w.table->regions[i]->name.c_str()), static_cast<int16_t>(i)) << i;
  EXPECT_EQ(region_index_by_name(district_grid_name("D", 39, 19).c_str()), 799);  // names hash without case
  EXPECT_EQ(region_index_by_name("nowhere"), -1);
  EXPECT_EQ(region_index_by_name(nullptr), -1);
  // The grid numbers its districts row by row: column 3 of row 2 is 2 * 40 + 3 = 83.
  EXPECT_EQ(region_table_find(w.table, compute_string_hash("d_3_2")), w.table->regions[2 * 40 + 3]);
  EXPECT_EQ(region_table_find(w.table, compute_string_hash("nowhere")), nullptr);
}

TEST(RegionNameTree, WithoutATableNothingIsFound) { EXPECT_EQ(region_index_by_name("d_0_0"), -1); }

TEST(RegionNameTree, TheFirstDistrictOfANameKeepsIt) {
  district_graph_writer g;
  g.add_box("twin", 0, 0, 0, 5, 5, 5);
  g.add_box("other", 20, 0, 0, 5, 5, 5);
  g.add_box("twin", 40, 0, 0, 5, 5, 5);
  world_table w(g);
  EXPECT_EQ(region_index_by_name("twin"), 0);
  EXPECT_EQ(region_index_by_name("other"), 1);
  // Three districts but two names: the second twin, index 2, is not filed.
  EXPECT_EQ(w.table->name_tree.size(), 2u);
}

// Hashes compare unsigned: one above 2^31 lies right of a small one.
TEST(RegionNameTree, AHandBuiltTreeIsSearchedWithUnsignedHashes) {
  // As a signed number 0x90000000 would be negative and be sought to the left of 0x10.
  region_tree_key small{0x10, 3, 0}, big{0x90000000u, 7, 0}, tiny{0x1, 1, 0};
  region_tree_node right{&big, nullptr, nullptr}, left{&tiny, nullptr, nullptr};
  region_tree_node root{&small, &left, &right};
  EXPECT_EQ(region_tree_find(&root, &big), &right);
  EXPECT_EQ(region_tree_find(&root, &tiny), &left);
  // Goes right of 0x10, then left of 0x90000000, where the link is null.
  const region_tree_key absent{0x80000000u, 0, 0};
  EXPECT_EQ(region_tree_find(&root, &absent), nullptr);
  EXPECT_EQ(region_tree_find(nullptr, &big), nullptr);
  EXPECT_EQ(region_tree_find(&root, nullptr), nullptr);
}

TEST(RegionNameTree, NodesBeyondThePoolComeFromTheHeapAndAreFreedWithTheRest) {
  const uint32_t hashes[] = {50, 20, 80};
  region_name_tree t;
  // Sorted to 20, 50, 80 with 50 as the root; these three fill the block, so 10 and 90 below come
  // from the heap.
  t.build(hashes, 3);
  EXPECT_EQ(t.pool().used, 3u);
  EXPECT_TRUE(t.insert(10, 3));
  EXPECT_TRUE(t.insert(90, 4));
  EXPECT_FALSE(t.insert(20, 5));  // there already
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.find(10), 3);
  // Still the index from the build, not the 5 of the refused insert.
  EXPECT_EQ(t.find(20), 1);
  const region_tree_key late{90, 0, 0};
  EXPECT_FALSE(t.pool().holds(region_tree_find(t.root(), &late)));
  t.clear();  // the sanitizer build's leak check sees the heap nodes go
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.root(), nullptr);
  EXPECT_EQ(t.find(50), -1);
}

// A million nodes in one line: a recursive free would run off the stack.
TEST(RegionNameTree, ADegenerateTreeIsFreedWithoutRecursion) {
  region_tree_pool pool;  // no block: every node is the heap's
  region_tree_node* root = nullptr;
  region_tree_node** slot = &root;
  const uint32_t n = 1000000;
  for (uint32_t i = 0; i < n; ++i) {
    *slot = new region_tree_node{new region_tree_key{i, 0, 0}, nullptr, nullptr};
    // Turning right and left by turns takes the free through both ways of descent. The hashes are
    // out of search order, which does not matter here: the free never reads them.
    slot = (i % 2 == 0) ? &(*slot)->right : &(*slot)->left;
  }
  // Set by hand, as the nodes bypassed region_tree_insert; the free takes one off for each.
  pool.count = n;
  region_tree_free(pool, &root);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(pool.count, 0u);
}

}  // namespace
