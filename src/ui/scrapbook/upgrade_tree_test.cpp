#include "ui/scrapbook/upgrade_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

// An upgrade store whose upgrade i has display order orders[i].
class UpgradeTree : public ::testing::Test {
 protected:
  void use_orders(const std::vector<int32_t>& orders) {
    records.clear();
    store.upgrades.clear();
    for (int32_t o : orders) {
      records.push_back(std::make_unique<rpg_upgrade>());
      records.back()->track_order = o;
      store.upgrades.push_back(records.back().get());
    }
    g_upgrade_manager = &store;
  }
  void TearDown() override { g_upgrade_manager = nullptr; }
  static UpgradeTreeNode* node(int32_t upgrade, float x = -1.0f, float y = -1.0f) {
    auto* n = new UpgradeTreeNode;
    n->upgrade_index = upgrade;
    n->x = x;
    n->y = y;
    return n;
  }
  static std::vector<int32_t> upgrades_of(const UpgradeTreeNode& n) {
    std::vector<int32_t> out;
    for (const UpgradeTreeNode* c : n.children) out.push_back(c->upgrade_index);
    return out;
  }

  upgrade_manager store;
  std::vector<std::unique_ptr<rpg_upgrade>> records;
};

TEST_F(UpgradeTree, ChildrenGoInDisplayOrderOnceEach) {
  // Upgrades 0, 1, 2 have orders 5, 2, 9; upgrade 3 none (outside the store).
  use_orders({5, 2, 9});
  UpgradeTreeNode root;
  UpgradeTreeNode* a = node(0);
  root.AddChild(a);
  root.AddChild(node(1));
  root.AddChild(node(2));
  root.AddChild(a);
  root.AddChild(nullptr);
  EXPECT_EQ(upgrades_of(root), (std::vector<int32_t>{1, 0, 2}));
  root.AddChild(node(7));
  EXPECT_EQ(upgrades_of(root), (std::vector<int32_t>{1, 0, 2, 7})) << "no order: at the end";

  // A child without an order added first stays in front.
  UpgradeTreeNode other;
  other.AddChild(node(7));
  other.AddChild(node(2));
  other.AddChild(node(1));
  EXPECT_EQ(upgrades_of(other), (std::vector<int32_t>{7, 1, 2}));
}

TEST_F(UpgradeTree, MarkedNodesMoveUnderTheRoot) {
  use_orders({0, 1, 2});
  UpgradeTreeNode* root = node(0);
  UpgradeTreeNode* mid = node(1);
  UpgradeTreeNode* deep = node(2);
  root->AddChild(mid);
  mid->AddParent(root);
  mid->AddChild(deep);
  deep->AddParent(mid);
  deep->attach_to_root = true;
  root->attach_to_root = true;
  root->AttachMarkedToRoot(root);
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(mid->children.empty());
  EXPECT_EQ(deep->parents, std::vector<UpgradeTreeNode*>{root});
  EXPECT_FALSE(deep->attach_to_root);
  EXPECT_TRUE(root->attach_to_root) << "the root itself stays where it is and keeps its mark";
  delete root;
}

TEST_F(UpgradeTree, ElbowSegments) {
  use_orders({0, 1, 2});
  IGO3DUpgradeTreeWidget tree;
  UpgradeTreeNode* root = node(0, 100.0f, 50.0f);
  root->first_column = true;
  root->AddChild(node(1, 140.0f, 50.0f));  // same row: two segments
  root->AddChild(node(2, 140.0f, 80.0f));  // another row: three
  tree.roots.push_back(root);
  tree.AddLinkSegments(root);
  ASSERT_EQ(tree.segments.size(), 5u);
  // Start 100 - 7.5 = 92.5, child end 130, midpoint 111.25.
  const upgrade_link_segment want[5] = {{92.5f, 50.0f, 111.25f, 50.0f},
                                        {111.25f, 50.0f, 130.0f, 50.0f},
                                        {92.5f, 50.0f, 111.25f, 50.0f},
                                        {111.25f, 80.0f, 130.0f, 80.0f},
                                        {111.25f, 50.0f, 111.25f, 80.0f}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(tree.segments[i].x1, want[i].x1) << i;
    EXPECT_FLOAT_EQ(tree.segments[i].y1, want[i].y1) << i;
    EXPECT_FLOAT_EQ(tree.segments[i].x2, want[i].x2) << i;
    EXPECT_FLOAT_EQ(tree.segments[i].y2, want[i].y2) << i;
  }
  // Out of the first column a line leaves at x + 10.
  IGO3DUpgradeTreeWidget other;
  UpgradeTreeNode parent;
  parent.x = 100.0f;
  parent.y = 0.0f;
  parent.AddChild(node(1, 150.0f, 0.0f));
  other.AddLinkSegments(&parent);
  ASSERT_EQ(other.segments.size(), 2u);
  EXPECT_FLOAT_EQ(other.segments[0].x1, 110.0f);
  EXPECT_FLOAT_EQ(other.segments[0].x2, 125.0f);
  EXPECT_FLOAT_EQ(other.segments[1].x2, 140.0f);
}

}  // namespace
