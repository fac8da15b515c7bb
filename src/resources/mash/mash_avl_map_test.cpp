#include "resources/mash/mash_avl_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

mash_avl_map empty_map() {
  mash_avl_map m;
  std::memset(&m, 0, sizeof m);
  return m;
}

std::vector<uint32_t> keys_in_order(const mash_avl_map& m) {
  std::vector<uint32_t> out;
  for (mash_avl_node* n = m.first(); n != nullptr; n = mash_avl_map::next(n)) out.push_back(n->entry->key);
  return out;
}

// Ascending keys rotate at every height difference of 2, so 10 000 of them
// stay within the AVL bound of about 1.44 log2 n levels.
TEST(MashAvlMap, AscendingKeysGiveALogarithmicTree) {
  mash_avl_map m = empty_map();
  for (uint32_t k = 1; k <= 10000; ++k) ASSERT_TRUE(m.insert_new(k, reinterpret_cast<void*>(uintptr_t{k})));
  EXPECT_EQ(m.count, 10000u);
  EXPECT_LE(m.depth(), static_cast<int32_t>(1.45 * std::log2(10000.0)) + 1);
  EXPECT_EQ(m.root->height + 1, m.depth());
  for (uint32_t k : {1u, 5000u, 10000u}) EXPECT_EQ(m.find(k), reinterpret_cast<void*>(uintptr_t{k}));
  EXPECT_EQ(m.find(0), nullptr);
  EXPECT_EQ(m.find(10001), nullptr);
  std::vector<uint32_t> in_order = keys_in_order(m);
  ASSERT_EQ(in_order.size(), 10000u);
  for (uint32_t i = 0; i < 10000; ++i) ASSERT_EQ(in_order[i], i + 1);
  m.dismantle();
  EXPECT_EQ(m.count, 0u);
  EXPECT_EQ(m.root, nullptr);
}

// Mixed orders (both double rotations) keep the key order and the parent
// links that the successor walk climbs.
TEST(MashAvlMap, ZigZagInsertionsKeepOrderAndParents) {
  mash_avl_map m = empty_map();
  for (uint32_t k : {50u, 10u, 30u, 90u, 70u, 80u, 20u, 25u, 60u, 65u}) ASSERT_TRUE(m.insert_new(k, nullptr));
  EXPECT_EQ(keys_in_order(m), (std::vector<uint32_t>{10, 20, 25, 30, 50, 60, 65, 70, 80, 90}));
  EXPECT_EQ(m.root->parent, nullptr);
  for (mash_avl_node* n = m.first(); n != nullptr; n = mash_avl_map::next(n)) {
    if (n->left) EXPECT_EQ(n->left->parent, n);
    if (n->right) EXPECT_EQ(n->right->parent, n);
  }
  EXPECT_LE(m.depth(), 4);
  m.dismantle();
}

// The first entry of a key wins; the second node stays unlinked.
TEST(MashAvlMap, ADuplicateKeyKeepsTheFirstEntry) {
  mash_avl_map m = empty_map();
  int a = 0, b = 0;
  EXPECT_TRUE(m.insert_new(7, &a));
  EXPECT_FALSE(m.insert_new(7, &b));
  mash_avl_entry entry{7, &b};
  mash_avl_node node{&entry, nullptr, nullptr, nullptr, 0, {}};
  EXPECT_FALSE(m.insert(&node));
  EXPECT_EQ(node.parent, nullptr);
  EXPECT_EQ(m.count, 1u);
  EXPECT_EQ(m.find(7), &a);
  m.dismantle();
}

// Dismantling an owning map hands every entry to the release, once.
TEST(MashAvlMap, DismantleReleasesEachEntryOfAnOwningMap) {
  mash_avl_map m = empty_map();
  m.owns = 1;
  for (uint32_t k = 0; k < 20; ++k) m.insert_new(k * 3, nullptr);
  static int released;
  released = 0;
  m.dismantle([](mash_avl_entry*, bool in_place) {
    EXPECT_FALSE(in_place);
    ++released;
  });
  EXPECT_EQ(released, 20);
  EXPECT_EQ(m.count, 0u);
}

}  // namespace
