#include "resources/mash/mash_avl_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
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

// Hand-linked nodes under a parent P, each given its height, so the
// rotations are seen alone: links, parents and heights after the step.
struct hand_tree {
  mash_avl_entry entries[8];
  mash_avl_node nodes[8];
  mash_avl_node parent{};
  mash_avl_node* at(uint32_t key) {
    for (mash_avl_node& n : nodes)
      if (n.entry != nullptr && n.entry->key == key) return &n;
    return nullptr;
  }
  // (key, left key, right key, height); 0 is no child.
  void link(std::initializer_list<std::array<int, 4>> rows) {
    int i = 0;
    for (const auto& r : rows) {
      entries[i] = {static_cast<uint32_t>(r[0]), nullptr};
      nodes[i] = {&entries[i], nullptr, nullptr, nullptr, static_cast<int8_t>(r[3]), {0, 0, 0}};
      ++i;
    }
    for (const auto& r : rows) {
      mash_avl_node* n = at(static_cast<uint32_t>(r[0]));
      n->left = r[1] != 0 ? at(static_cast<uint32_t>(r[1])) : nullptr;
      n->right = r[2] != 0 ? at(static_cast<uint32_t>(r[2])) : nullptr;
      if (n->left != nullptr) n->left->parent = n;
      if (n->right != nullptr) n->right->parent = n;
    }
  }
};

TEST(MashAvlMap, LeftRotationMovesTheRightChildUpAndRecomputesBothHeights) {
  hand_tree t;
  t.link({{10, 5, 20, 2}, {5, 0, 0, 0}, {20, 15, 30, 1}, {15, 0, 0, 0}, {30, 0, 0, 0}});
  mash_avl_node* link = t.at(10);
  link->parent = &t.parent;
  avl_rotate_left(link);
  ASSERT_EQ(link, t.at(20));
  EXPECT_EQ(link->parent, &t.parent);
  EXPECT_EQ(link->left, t.at(10));
  EXPECT_EQ(link->right, t.at(30));
  EXPECT_EQ(t.at(10)->parent, t.at(20));
  EXPECT_EQ(t.at(10)->left, t.at(5));
  EXPECT_EQ(t.at(10)->right, t.at(15));
  EXPECT_EQ(t.at(15)->parent, t.at(10));
  EXPECT_EQ(t.at(10)->height, 1);
  EXPECT_EQ(t.at(20)->height, 2);

  // A right child without a left one: the old root's right side empties and
  // a missing child counts as -1 in the height.
  hand_tree chain;
  chain.link({{1, 0, 2, 2}, {2, 0, 3, 1}, {3, 0, 0, 0}});
  mash_avl_node* top = chain.at(1);
  avl_rotate_left(top);
  EXPECT_EQ(top, chain.at(2));
  EXPECT_EQ(top->parent, nullptr);
  EXPECT_EQ(chain.at(1)->right, nullptr);
  EXPECT_EQ(chain.at(1)->height, 0);
  EXPECT_EQ(chain.at(2)->height, 1);
}

TEST(MashAvlMap, RightLeftRotationLiftsTheInnerGrandchild) {
  hand_tree t;
  t.link({{10, 5, 30, 3}, {5, 0, 0, 0}, {30, 20, 0, 2}, {20, 15, 25, 1}, {15, 0, 0, 0}, {25, 0, 0, 0}});
  mash_avl_node* link = t.at(10);
  link->parent = &t.parent;
  avl_rotate_right_left(link);
  ASSERT_EQ(link, t.at(20));
  EXPECT_EQ(link->parent, &t.parent);
  EXPECT_EQ(link->left, t.at(10));
  EXPECT_EQ(link->right, t.at(30));
  EXPECT_EQ(t.at(10)->right, t.at(15));
  EXPECT_EQ(t.at(30)->left, t.at(25));
  EXPECT_EQ(t.at(30)->right, nullptr);
  EXPECT_EQ(t.at(15)->parent, t.at(10));
  EXPECT_EQ(t.at(25)->parent, t.at(30));
  EXPECT_EQ(t.at(10)->height, 1);
  EXPECT_EQ(t.at(30)->height, 1);
  EXPECT_EQ(t.at(20)->height, 2);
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
    if (n->left) {
      EXPECT_EQ(n->left->parent, n);
    }
    if (n->right) {
      EXPECT_EQ(n->right->parent, n);
    }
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
