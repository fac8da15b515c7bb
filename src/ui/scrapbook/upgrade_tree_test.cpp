/*
 * Checks the tree code against hand-made upgrade stores. Two fixtures each fill a store, point
 * g_upgrade_manager at it and clear that pointer in TearDown. The first needs only display orders
 * and joins nodes by hand; the second takes rows of suits, categories and prerequisites and lets
 * the widget's Init build the forest. Child nodes made by hand on the heap are freed by the node
 * they are added to.
 */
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
  // The store is a member of the fixture, so the global pointer must not outlive it.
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
  // Order 2 passes the -1 in front, which is not later, and goes in before order 9.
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
  // Marked as well, to reach the check that keeps the root from moving under itself.
  root->attach_to_root = true;
  root->AttachMarkedToRoot(root);
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(mid->children.empty());
  EXPECT_EQ(deep->parents, std::vector<UpgradeTreeNode*>{root});
  EXPECT_FALSE(deep->attach_to_root);
  EXPECT_TRUE(root->attach_to_root) << "the root itself stays where it is and keeps its mark";
  // Frees all three nodes: deep is now listed by root alone. Were it still listed by mid too, it
  // would be deleted twice.
  delete root;
}

TEST_F(UpgradeTree, ElbowSegments) {
  use_orders({0, 1, 2});
  IGO3DUpgradeTreeWidget tree;
  UpgradeTreeNode* root = node(0, 100.0f, 50.0f);
  root->first_column = true;
  root->AddChild(node(1, 140.0f, 50.0f));  // same row: two segments
  root->AddChild(node(2, 140.0f, 80.0f));  // another row: three
  // The widget owns root from here on and deletes it, and root deletes its two children.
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
  // Start 100 + 10, child end 150 - 10, midpoint 125; equal heights need no vertical, hence two
  // segments.
  ASSERT_EQ(other.segments.size(), 2u);
  EXPECT_FLOAT_EQ(other.segments[0].x1, 110.0f);
  EXPECT_FLOAT_EQ(other.segments[0].x2, 125.0f);
  EXPECT_FLOAT_EQ(other.segments[1].x2, 140.0f);
}

// A store of upgrades given as (suit, category, tree flag, prerequisites),
// each displayed in index order.
class UpgradeForest : public ::testing::Test {
 protected:
  struct upgrade_row {
    int32_t kind, category;
    bool under_category;
    std::vector<int32_t> prerequisites;
  };
  // Call it once per test: rows are appended to the store and records, while clearing prereqs
  // would free the lists that earlier records point to.
  void use(const std::vector<upgrade_row>& rows) {
    prereqs.clear();
    // Reserved so that the outer vector does not relocate while the records point into its lists.
    prereqs.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      records.push_back(std::make_unique<rpg_upgrade>());
      rpg_upgrade& r = *records.back();
      r.kind = rows[i].kind;
      r.node_slot = rows[i].category;
      r.tree_flag = rows[i].under_category ? 1 : 0;
      // Display order equals the index, so siblings are expected in index order.
      r.track_order = static_cast<int32_t>(i);
      prereqs.push_back(rows[i].prerequisites);
      r.prerequisites.count = static_cast<uint32_t>(prereqs.back().size());
      r.prerequisites.data = prereqs.back().data();
      store.upgrades.push_back(&r);
    }
    store.lists_built = true;
    g_upgrade_manager = &store;
  }
  void TearDown() override {
    // The records only borrow these arrays. prereqs is the last member and so is destroyed first;
    // without this the records would be left pointing at freed lists.
    for (auto& r : records) r->prerequisites.count = 0, r->prerequisites.data = nullptr;
    g_upgrade_manager = nullptr;
  }
  static std::vector<std::pair<int32_t, int32_t>> children_of(const UpgradeTreeNode* n) {
    std::vector<std::pair<int32_t, int32_t>> out;  // (upgrade, suit)
    for (const UpgradeTreeNode* c : n->children) out.emplace_back(c->upgrade_index, c->suit);
    return out;
  }
  using kids = std::vector<std::pair<int32_t, int32_t>>;

  upgrade_manager store;
  std::vector<std::unique_ptr<rpg_upgrade>> records;
  std::vector<std::vector<int32_t>> prereqs;
};

TEST_F(UpgradeForest, NothingIsBuiltBeforeTheStoreIsLoaded) {
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  use({{0, 1, false, {}}});
  // use() marks the store as loaded; lowering the flag gives the second Init a store that is there
  // but not ready, while the first ran before use() set one.
  store.lists_built = false;
  tree.Init();
  EXPECT_FALSE(tree.built);
  EXPECT_FALSE(tree.IsVisible());
  EXPECT_TRUE(tree.upgrade_nodes.empty());
  EXPECT_TRUE(tree.GetRoot(0, 1)->children.empty());
  EXPECT_EQ(tree.GetRoot(2, 0), nullptr) << "pages 2 and 3 have no roots";
  EXPECT_EQ(tree.GetRoot(0, 6), nullptr);
}

TEST_F(UpgradeForest, UpgradesHangUnderTheirPrerequisitesWithinTheirSuitOrTheirCategory) {
  use({
      {0, 1, false, {}},   // 0: red, under red category 1
      {2, 1, false, {}},   // 1: both suits: under red and black category 1
      {0, 1, false, {0}},  // 2: red, under 0
      {1, 1, false, {0}},  // 3: black, its prerequisite red: in no tree
      {2, 1, false, {0}},  // 4: both suits, its prerequisite red: red tree only
      {0, 3, true, {2}},   // 5: red, under 2 and marked: straight under the root of that tree
  });
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  ASSERT_TRUE(tree.built);
  EXPECT_TRUE(tree.IsVisible());
  const UpgradeTreeNode* red = tree.GetRoot(0, 1);
  // Upgrade 5 has slot 3, but a slot is read only for a node without prerequisites: 5 is reached
  // from category 1 through 0 and 2, so it moves there.
  EXPECT_EQ(children_of(red), (kids{{0, 0}, {1, 0}, {5, 0}})) << "the marked node moves under the root it hangs in";
  EXPECT_EQ(children_of(tree.GetRoot(1, 1)), (kids{{1, 1}}));
  const UpgradeTreeNode* zero = red->children[0];
  EXPECT_EQ(children_of(zero), (kids{{2, 0}, {4, 0}}));
  EXPECT_TRUE(zero->children[0]->children.empty()) << "5 left its old parent";
  EXPECT_TRUE(tree.GetRoot(0, 3)->children.empty());
  // Four upgrades of one suit and two of both make 4 + 2 * 2 = 8. The black node of upgrade 4
  // counts, though it hangs in no tree.
  EXPECT_EQ(tree.upgrade_nodes.size(), 8u) << "one node per suit for the both-suit upgrades";

  // Numbered a level at a time; laid out first child on its parent's row.
  struct want {
    const UpgradeTreeNode* n;
    int32_t depth, order, row, column;
  } rows[] = {
      {red, 0, 0, 0, 0},
      {zero, 1, 1, 0, 1},
      {red->children[1], 1, 2, 2, 1},
      {red->children[2], 1, 3, 3, 1},
      {zero->children[0], 2, 4, 0, 2},
      {zero->children[1], 2, 5, 1, 2},
  };
  // Upgrade 0 has two leaves and so takes two rows, which puts 1 in row 2 and 5 in row 3. Orders
  // run across a level before going down, so the children of 0 are numbered after 5.
  for (const want& w : rows) {
    EXPECT_EQ(w.n->depth, w.depth) << w.order;
    EXPECT_EQ(w.n->order, w.order) << w.order;
    EXPECT_EQ(w.n->row, w.row) << w.order;
    EXPECT_EQ(w.n->column, w.column) << w.order;
  }
  EXPECT_EQ(red->last_row, 3);
  EXPECT_EQ(red->last_col, 2);
}

TEST_F(UpgradeForest, PositionsFollowRowsColumnsAndTheRootWindow) {
  UpgradeTreeNode n;
  n.owns_children = false;
  n.row = 2;
  n.column = 3;
  n.SetPosition(100.0f, 50.0f);
  // x is 100 + 15 + 2 * 33 and y is 50 + 2 * 14.7.
  EXPECT_FLOAT_EQ(n.x, 181.0f);
  EXPECT_FLOAT_EQ(n.y, 79.4f);
  EXPECT_FALSE(n.first_column);
  // Both columns use the root formula, y = 50 + 2 * 19.5, but only 0 counts as the first column.
  for (int32_t column : {0, -1}) {
    n.column = column;
    n.SetPosition(100.0f, 50.0f);
    EXPECT_FLOAT_EQ(n.x, 100.0f) << column;
    EXPECT_FLOAT_EQ(n.y, 89.0f) << column;
    EXPECT_EQ(n.first_column, column == 0);
  }

  use({{0, 4, false, {}}});
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  // The window now starts at index 2, so root 4 is in its row 2 and root 1 falls outside.
  tree.scroll_offset = 2;
  tree.UpdatePositions();
  EXPECT_EQ(tree.GetRoot(0, 1)->row, -1) << "above the window";
  EXPECT_EQ(tree.GetRoot(0, 4)->row, 2);
  // An expanded tree starts at the top row whatever its root's row.
  EXPECT_FLOAT_EQ(tree.GetRoot(0, 4)->children[0]->y, tree.GetY());
  tree.page = 0;
  tree.root_index = 4;
  // The root stands 2 * 19.5 = 39 units off the widget's y and its child in row 0 right at it, so
  // the link needs the vertical.
  tree.RebuildConnectors();
  EXPECT_EQ(tree.segments.size(), 3u) << "root and child on different rows";
  // A page without roots still clears the segments of the last one.
  tree.page = 2;
  tree.RebuildConnectors();
  EXPECT_TRUE(tree.segments.empty());
}

}  // namespace
