#include "ui/pause/upgrade_tree/upgrade_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "core/math/matrix4x4.h"
#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/mash/mash_object.h"
#include "resources/text/global_text_table.h"
#include "ui/pause/upgrade_tree/upgrade_tree_node_widget.h"
#include "ui/widgets/widget_records.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

// ---- nodes by hand, over a store whose upgrade i has sort key keys[i] ----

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
  UpgradeTreeNode* node(int32_t upgrade, float x = -1.0f, float y = -1.0f) {
    UpgradeTreeNode* n = owner.NewNode();
    n->upgrade_index = upgrade;
    n->x = x;
    n->y = y;
    return n;
  }
  static void link(UpgradeTreeNode* parent, UpgradeTreeNode* child) {
    parent->AddChild(child);
    child->AddParent(parent);
  }
  static std::vector<int32_t> upgrades_of(const UpgradeTreeNode& n) {
    std::vector<int32_t> out;
    for (const UpgradeTreeNode* c : n.children) out.push_back(c->upgrade_index);
    return out;
  }

  upgrade_manager store;
  std::vector<std::unique_ptr<rpg_upgrade>> records;
  IGO3DUpgradeTreeWidget owner;  // owns the hand-made nodes
};

TEST_F(UpgradeTree, ChildrenGoBySortKeyOnceEach) {
  // Upgrades 0, 1, 2, 3 have keys 5, 2, 9, 5; upgrade 7 none (outside the store).
  use_orders({5, 2, 9, 5});
  UpgradeTreeNode* root = node(-1);
  UpgradeTreeNode* a = node(0);
  root->AddChild(a);
  root->AddChild(node(1));
  root->AddChild(node(2));
  root->AddChild(a);
  root->AddChild(nullptr);
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 0, 2}));
  root->AddChild(node(3));
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 0, 3, 2})) << "equal keys keep their insertion order";
  root->AddChild(node(7));
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 0, 3, 2, 7})) << "no key: at the end";

  // A child without a key added first stays in front, passed over by the rest.
  UpgradeTreeNode* other = node(-1);
  other->AddChild(node(7));
  other->AddChild(node(2));
  other->AddChild(node(1));
  EXPECT_EQ(upgrades_of(*other), (std::vector<int32_t>{7, 1, 2}));
  other->RemoveChild(nullptr);
  other->RemoveChild(a);
  EXPECT_EQ(other->GetChildCount(), 3);
}

TEST_F(UpgradeTree, MarkedNodesMoveUnderTheRoot) {
  use_orders({0, 1, 2});
  UpgradeTreeNode* root = node(0);
  UpgradeTreeNode* mid = node(1);
  UpgradeTreeNode* deep = node(2);
  link(root, mid);
  link(mid, deep);
  deep->attach_to_root = true;
  root->attach_to_root = true;
  root->AttachMarkedToRoot(root);
  EXPECT_EQ(upgrades_of(*root), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(mid->children.empty());
  EXPECT_EQ(deep->parents, std::vector<UpgradeTreeNode*>{root});
  EXPECT_FALSE(deep->attach_to_root);
  EXPECT_TRUE(root->attach_to_root) << "the root itself stays where it is and keeps its mark";
}

// root: A (A1, A2), B. Numbered a level at a time; spans round up to odd,
// heights do not.
TEST_F(UpgradeTree, NumberingSpansAndRows) {
  UpgradeTreeNode* root = node(-1);
  UpgradeTreeNode* a = node(-1);
  UpgradeTreeNode* b = node(-1);
  UpgradeTreeNode* a1 = node(-1);
  UpgradeTreeNode* a2 = node(-1);
  link(root, a);
  link(root, b);
  link(a, a1);
  link(a, a2);
  root->NumberTree();
  EXPECT_EQ(root->order, 0);
  EXPECT_EQ(a->order, 1);
  EXPECT_EQ(b->order, 2);
  EXPECT_EQ(a1->order, 3);
  EXPECT_EQ(a2->order, 4);
  EXPECT_EQ(root->GetMaxDepth(), 2);
  EXPECT_EQ(root->GetMaxOrder(), 4);
  EXPECT_EQ(root->FindByOrder(-1), nullptr);
  EXPECT_EQ(root->FindByOrder(0), root);
  EXPECT_EQ(root->FindByOrder(3), a1);
  EXPECT_EQ(root->FindByOrder(5), nullptr);

  EXPECT_EQ(a1->GetSpan(), 1);
  EXPECT_EQ(a1->GetHeight(), 1);
  EXPECT_EQ(a->GetSpan(), 2);
  EXPECT_EQ(a->GetHeight(), 2);
  EXPECT_EQ(root->GetSpan(), 3 + 1) << "A counts as 3";
  EXPECT_EQ(root->GetHeight(), 2 + 1);

  EXPECT_EQ(root->Layout(0, 0), 3);
  // A shares the root's row; B starts after A's two rows.
  EXPECT_EQ(a->row, 0);
  EXPECT_EQ(a->column, 1);
  EXPECT_EQ(b->row, 2);
  EXPECT_EQ(a1->row, 0);
  EXPECT_EQ(a2->row, 1);
  EXPECT_EQ(a2->column, 2);
  EXPECT_EQ(root->first_row, 0);
  EXPECT_EQ(root->last_row, 2);
  EXPECT_EQ(root->last_col, 2);

  std::string lines;
  a->DumpLayout(&lines);
  EXPECT_EQ(lines, "\t[] -->\t<1, 1>\t(0, 1)\t\tROW(0, 1)\tCOL(1, 2)\n"
                   "\t\t[] -->\t<2, 3>\t(0, 2)\t\tROW(0, 0)\tCOL(2, 2)\n"
                   "\t\t[] -->\t<2, 4>\t(1, 2)\t\tROW(1, 1)\tCOL(2, 2)\n");

  root->SetExpanded(true);
  EXPECT_TRUE(a2->expanded);
  a->SetExpanded(false);
  EXPECT_FALSE(a2->expanded);
  EXPECT_TRUE(b->expanded);
  EXPECT_TRUE(root->Contains(a2));
  EXPECT_FALSE(a->Contains(b));
  EXPECT_FALSE(a->Contains(nullptr));
}

// A loop made by hand (the widget never makes one) still ends every walk a
// level past the upgrade count.
TEST_F(UpgradeTree, WalksOverALoopStopAtTheCap) {
  use_orders({0, 1});
  UpgradeTreeNode* a = node(0);
  UpgradeTreeNode* b = node(1);
  link(a, b);
  link(b, a);
  EXPECT_EQ(UpgradeTreeNode::walk_cap(), 3);
  debug_capture capture;
  a->NumberTree();
  EXPECT_GE(a->GetSpan(), 1);
  a->Layout(0, 0);
  a->SetPosition(0.0f, 0.0f);
  a->SetExpanded(true);
  EXPECT_FALSE(a->Contains(node(5)));
  EXPECT_EQ(a->FindByOrder(99), nullptr);
  a->AttachMarkedToRoot(a);
  std::string lines;
  a->DumpLayout(&lines);
  EXPECT_FALSE(lines.empty());
  owner.AddLinkSegments(a);
  EXPECT_TRUE(capture.contains("deeper than 3 levels"));
}

TEST_F(UpgradeTree, ElbowSegments) {
  use_orders({0, 1, 2});
  UpgradeTreeNode* root = node(0, 100.0f, 50.0f);
  root->first_column = true;
  root->AddChild(node(1, 140.0f, 50.0f));  // same row: two segments
  root->AddChild(node(2, 140.0f, 80.0f));  // another row: three
  owner.AddLinkSegments(root);
  ASSERT_EQ(owner.segments.size(), 5u);
  // Start 100 - 7.5 = 92.5, child end 130, midpoint 111.25.
  const upgrade_link_segment want[5] = {{92.5f, 50.0f, 111.25f, 50.0f},
                                        {111.25f, 50.0f, 130.0f, 50.0f},
                                        {92.5f, 50.0f, 111.25f, 50.0f},
                                        {111.25f, 80.0f, 130.0f, 80.0f},
                                        {111.25f, 50.0f, 111.25f, 80.0f}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(owner.segments[i].x1, want[i].x1) << i;
    EXPECT_FLOAT_EQ(owner.segments[i].y1, want[i].y1) << i;
    EXPECT_FLOAT_EQ(owner.segments[i].x2, want[i].x2) << i;
    EXPECT_FLOAT_EQ(owner.segments[i].y2, want[i].y2) << i;
  }
  // Out of the root column a line leaves at x + 10.
  owner.segments.clear();
  UpgradeTreeNode* parent = node(0, 100.0f, 0.0f);
  parent->AddChild(node(1, 150.0f, 0.0f));
  owner.AddLinkSegments(parent);
  ASSERT_EQ(owner.segments.size(), 2u);
  EXPECT_FLOAT_EQ(owner.segments[0].x1, 110.0f);
  EXPECT_FLOAT_EQ(owner.segments[0].x2, 125.0f);
  EXPECT_FLOAT_EQ(owner.segments[1].x2, 140.0f);
}

TEST_F(UpgradeTree, PositionsFromRowsAndColumns) {
  UpgradeTreeNode* n = node(-1);
  n->row = 2;
  n->column = 3;
  n->SetPosition(100.0f, 50.0f);
  EXPECT_FLOAT_EQ(n->x, 181.0f);
  EXPECT_FLOAT_EQ(n->y, 79.4f);
  EXPECT_FALSE(n->first_column);
  for (int32_t column : {0, -1}) {
    n->column = column;
    n->SetPosition(100.0f, 50.0f);
    EXPECT_FLOAT_EQ(n->x, 100.0f) << column;
    EXPECT_FLOAT_EQ(n->y, 89.0f) << column;
    EXPECT_EQ(n->first_column, column == 0);
  }
}

// The walks that look at a shared node once still reach everything below it
// through either parent, walk after walk (one walk's marks never hide nodes
// from the next).
TEST_F(UpgradeTree, OnceOnlyWalksReachBelowASharedNode) {
  use_orders({0, 1, 2, 3, 4});
  UpgradeTreeNode* root = node(0);
  UpgradeTreeNode* a = node(1);
  UpgradeTreeNode* b = node(2);
  UpgradeTreeNode* shared = node(3);
  UpgradeTreeNode* below = node(4);
  link(root, a);
  link(root, b);
  link(a, shared);
  link(b, shared);
  link(shared, below);
  for (int pass = 0; pass < 2; ++pass) {
    root->NumberTree();
    EXPECT_EQ(root->GetMaxDepth(), 3) << pass;
    EXPECT_EQ(root->GetMaxOrder(), below->order) << pass;
    EXPECT_TRUE(root->Contains(below)) << pass;
    EXPECT_TRUE(b->Contains(below)) << pass;
    EXPECT_FALSE(shared->Contains(a)) << pass;
    root->SetExpanded(pass == 0);
    EXPECT_EQ(below->expanded, pass == 0) << pass;
    root->Layout(0, 0);
    below->x = -1.0f;
    root->SetPosition(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(below->x, float(double(below->column - 1) * 33.0 + 15.0 + 10.0)) << pass;
  }
}

// ---- the forest, over upgrade lists written and loaded in place ----

class UpgradeForest : public ::testing::Test {
 protected:
  void load(const upgrades_writer& w) {
    buffer = std::make_unique<fixture_buffer>(w.finish());
    list = mash_fixup_resource<rpg_upgrades>(buffer->data(), buffer->size());
    ASSERT_NE(list, nullptr);
    store.load_from(list, "docks");
    g_upgrade_manager = &store;
  }
  void TearDown() override {
    g_upgrade_manager = nullptr;
    store.clear();
    if (list != nullptr) list->release_members();
  }
  static std::vector<std::pair<int32_t, int32_t>> children_of(const UpgradeTreeNode* n) {
    std::vector<std::pair<int32_t, int32_t>> out;  // (upgrade, suit)
    for (const UpgradeTreeNode* c : n->children) out.emplace_back(c->upgrade_index, c->suit);
    return out;
  }
  using kids = std::vector<std::pair<int32_t, int32_t>>;
  // The nodes of an upgrade, wherever they hang.
  static std::vector<UpgradeTreeNode*> nodes_of(const IGO3DUpgradeTreeWidget& t, int32_t upgrade) {
    std::vector<UpgradeTreeNode*> out;
    for (UpgradeTreeNode* n : t.nodes)
      if (n->upgrade_index == upgrade) out.push_back(n);
    return out;
  }
  static bool in_any_tree(const IGO3DUpgradeTreeWidget& t, const UpgradeTreeNode* n) {
    int32_t p = -1, k = -1;
    return t.FindRootOf(n, p, k);
  }

  upgrade_manager store;
  std::unique_ptr<fixture_buffer> buffer;
  rpg_upgrades* list = nullptr;
};

TEST_F(UpgradeForest, NothingIsBuiltBeforeTheStoreIsLoaded) {
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  load(upgrades_tree_minimal_set());
  store.lists_built = false;
  tree.Init();
  EXPECT_FALSE(tree.built);
  EXPECT_FALSE(tree.IsVisible());
  EXPECT_EQ(tree.nodes.size(), 12u) << "the roots alone";
  EXPECT_TRUE(tree.GetRoot(0, 0)->children.empty());
  EXPECT_EQ(tree.GetRoot(2, 0), nullptr) << "pages 2 and 3 have no roots";
  EXPECT_EQ(tree.GetRoot(0, 6), nullptr);
  EXPECT_EQ(tree.GetRoot(0, -1), nullptr);
}

TEST_F(UpgradeForest, TheMinimalSetLaysOut) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  ASSERT_TRUE(tree.built);
  EXPECT_TRUE(tree.IsVisible());
  EXPECT_EQ(tree.refused_links, 0);

  // Every node once in the one list: the roots, one node per upgrade and a
  // second for the both-suit upgrade.
  EXPECT_EQ(tree.nodes.size(), 12u + 11u + 1u);
  EXPECT_EQ(std::set<UpgradeTreeNode*>(tree.nodes.begin(), tree.nodes.end()).size(), tree.nodes.size());

  const UpgradeTreeNode* red0 = tree.GetRoot(0, 0);
  EXPECT_EQ(children_of(red0), (kids{{0, 0}}));
  const UpgradeTreeNode* a = red0->children[0];
  EXPECT_EQ(children_of(a), (kids{{5, 0}, {7, 0}})) << "by sort key; the black dependant 8 is not linked";
  const UpgradeTreeNode* chain_b = a->children[0];
  EXPECT_EQ(children_of(chain_b), (kids{{6, 0}, {7, 0}}));
  EXPECT_EQ(children_of(tree.GetRoot(1, 0)), (kids{{2, 1}}));
  // Shown under its category: 9 leaves 1 for the root of the tree it hangs
  // in (red 1), not the root of its own category (red 3).
  EXPECT_EQ(children_of(tree.GetRoot(0, 1)), (kids{{1, 0}, {9, 0}}));
  EXPECT_TRUE(tree.GetRoot(0, 1)->children[0]->children.empty());
  EXPECT_TRUE(tree.GetRoot(0, 3)->children.empty());
  EXPECT_EQ(children_of(tree.GetRoot(0, 4)), (kids{{10, 0}}));

  // The chain along red 0's top row, one column a level.
  struct want {
    int32_t upgrade, depth, row, column;
  } rows[] = {{0, 1, 0, 1}, {5, 2, 0, 2}, {6, 3, 0, 3}};
  for (const want& w : rows) {
    const UpgradeTreeNode* n = nodes_of(tree, w.upgrade)[0];
    EXPECT_EQ(n->depth, w.depth) << w.upgrade;
    EXPECT_EQ(n->row, w.row) << w.upgrade;
    EXPECT_EQ(n->column, w.column) << w.upgrade;
  }
  EXPECT_EQ(red0->order, 0);
  EXPECT_EQ(a->order, 1);
  EXPECT_EQ(chain_b->order, 2);
}

// Upgrade 7 requires 0 and 5: it hangs under both, is visited once per path,
// and keeps the row of its last visit (under 0, after 5's rows) and its
// right-most column (under 5).
TEST_F(UpgradeForest, ANodeWithTwoParentsKeepsItsLastRowAndRightMostColumn) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  const std::vector<UpgradeTreeNode*> seven = nodes_of(tree, 7);
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(seven[0]->parents.size(), 2u);
  // 0's children: 5 (span of 5 is 2, as 6 and 7 are leaves: rows 0-1), then
  // 7 at row 0 + height(5) = 2. Under 5 it was at column 3; under 0 column
  // 2; the greater stays.
  EXPECT_EQ(seven[0]->row, 2);
  EXPECT_EQ(seven[0]->column, 3);
  // The last numbering visit wins too: depth 2 under 0 after depth 3 under 5.
  EXPECT_EQ(seven[0]->depth, 2);
}

TEST_F(UpgradeForest, BothSuitUpgradesAreDoubledAndCrossSuitOrphansNeverDrawn) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  const std::vector<UpgradeTreeNode*> both = nodes_of(tree, 4);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->suit, 0);
  EXPECT_EQ(both[1]->suit, 1);
  EXPECT_EQ(children_of(tree.GetRoot(0, 2)), (kids{{4, 0}}));
  EXPECT_EQ(children_of(tree.GetRoot(1, 2)), (kids{{4, 1}}));

  const std::vector<UpgradeTreeNode*> orphan = nodes_of(tree, 8);
  ASSERT_EQ(orphan.size(), 1u);
  EXPECT_TRUE(orphan[0]->parents.empty());
  EXPECT_FALSE(in_any_tree(tree, orphan[0]));
  EXPECT_EQ(orphan[0]->column, -1) << "never laid out";
}

// Upgrade 5 requires 0 and 6 while 6 requires 5: the link that would close
// the loop is refused and reported; the rest of the tree stands.
TEST_F(UpgradeForest, ACyclicSetIsRefusedAtTheClosingLink) {
  load(upgrades_tree_cyclic_set());
  IGO3DUpgradeTreeWidget tree;
  debug_capture capture;
  tree.Init();
  ASSERT_TRUE(tree.built);
  EXPECT_EQ(tree.refused_links, 1);
  EXPECT_TRUE(capture.contains("would close a loop"));
  const UpgradeTreeNode* five = nodes_of(tree, 5)[0];
  const UpgradeTreeNode* six = nodes_of(tree, 6)[0];
  EXPECT_EQ(children_of(five), (kids{{6, 0}, {7, 0}}));
  EXPECT_TRUE(six->children.empty());
  EXPECT_FALSE(six->Contains(five));
  EXPECT_EQ(tree.GetRoot(0, 0)->GetMaxDepth(), 3);
}

// A diamond-heavy graph: every upgrade of a layer requires both of the
// layer above. Walked as a tree, each layer doubles the visits; the build
// ends and the bottom node takes the right-most column.
TEST_F(UpgradeForest, ADiamondGraphLaysOut) {
  upgrades_writer w;
  upgrade_entry top;
  top.name = "top";
  w.upgrades.push_back(top);
  for (int32_t layer = 0; layer < 6; ++layer)
    for (int32_t k = 0; k < 2; ++k) {
      upgrade_entry e;
      e.name = "d" + std::to_string(layer * 2 + k);
      e.track_order = layer * 2 + k + 1;
      e.prerequisites = layer == 0 ? std::vector<int32_t>{0} : std::vector<int32_t>{layer * 2 - 1, layer * 2};
      w.upgrades.push_back(e);
    }
  load(w);
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  ASSERT_TRUE(tree.built);
  EXPECT_EQ(tree.refused_links, 0);
  const UpgradeTreeNode* last = nodes_of(tree, 12)[0];
  EXPECT_EQ(last->column, 7);
  EXPECT_EQ(last->depth, 7);
  // 2^6 paths lead to each bottom node; the root's height counts them all.
  EXPECT_EQ(tree.GetRoot(0, 0)->GetMaxDepth(), 7);
  EXPECT_GT(tree.GetRoot(0, 0)->last_row, 60);
}

TEST_F(UpgradeForest, TextsOfRootsAndUpgrades) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  const UpgradeTreeNode* root = tree.GetRoot(0, 0);
  EXPECT_STREQ(root->GetNameText().c_str(), "");
  EXPECT_STREQ(root->GetCostText().c_str(), "");
  EXPECT_STREQ(root->GetVideoName().c_str(), "");
  EXPECT_STREQ(root->name.c_str(), global_text_by_index(2777));
  EXPECT_STREQ(tree.GetRoot(1, 5)->name.c_str(), global_text_by_index(2981));

  UpgradeTreeNode* a = nodes_of(tree, 0)[0];
  EXPECT_STREQ(a->GetNameText().c_str(), "red_a name");
  EXPECT_STREQ(a->GetDescriptionText().c_str(), "red_a description");
  EXPECT_STREQ(a->GetInstructionText().c_str(), "red_a instruction");
  EXPECT_STREQ(a->GetVideoName().c_str(), "") << "locked";
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  EXPECT_STREQ(a->GetVideoName().c_str(), "red_a_red");
  const std::vector<UpgradeTreeNode*> both = nodes_of(tree, 4);
  store.set_state(store.upgrades[4], upgrade_manager::state_available);
  EXPECT_STREQ(both[1]->GetVideoName().c_str(), "both_a_black");
  EXPECT_STREQ(nodes_of(tree, 10)[0]->GetCostText().c_str(), global_text_by_index(2498)) << "free";
}

// ---- the cursor ----

TEST_F(UpgradeForest, TheCursorMovesWithACooldown) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  EXPECT_FALSE(tree.MoveDown()) << "no cursor yet";
  tree.page = 0;
  EXPECT_TRUE(tree.ChooseRoot(0));
  EXPECT_EQ(tree.cursor, tree.GetRoot(0, 0));
  EXPECT_TRUE(tree.cursor->has_cursor);
  EXPECT_TRUE(tree.layout_dirty);
  EXPECT_FALSE(tree.MoveDown()) << "refused while the cooldown runs";
  tree.Update(0.1f);
  EXPECT_FALSE(tree.layout_dirty);
  EXPECT_FALSE(tree.MoveDown());
  tree.Update(0.1f);
  EXPECT_FALSE(tree.move_cooldown);
  EXPECT_FALSE(tree.MoveUp()) << "root 0 has no root above";

  EXPECT_TRUE(tree.MoveRight());
  const UpgradeTreeNode* a = tree.cursor;
  EXPECT_EQ(a->upgrade_index, 0);
  EXPECT_FALSE(tree.GetRoot(0, 0)->has_cursor);
  EXPECT_TRUE(a->expanded);
  tree.Update(0.2f);
  EXPECT_FALSE(tree.MoveDown()) << "0 is alone at depth 1";
  EXPECT_TRUE(tree.MoveRight());
  tree.Update(0.2f);
  EXPECT_EQ(tree.cursor->upgrade_index, 5);
  // Depth 2 holds 5 then 7 (under 0): down moves within the depth.
  EXPECT_TRUE(tree.MoveDown());
  tree.Update(0.2f);
  EXPECT_EQ(tree.cursor->upgrade_index, 7);
  EXPECT_FALSE(tree.MoveDown());
  EXPECT_TRUE(tree.MoveLeft());
  tree.Update(0.2f);
  EXPECT_EQ(tree.cursor->upgrade_index, 0) << "the first parent of its suit (linked before 5)";
  EXPECT_TRUE(tree.MoveLeft());
  tree.Update(0.2f);
  EXPECT_EQ(tree.cursor, tree.GetRoot(0, 0));
  EXPECT_FALSE(tree.MoveLeft()) << "a root has no parent";

  // The root column and its window of seven.
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_TRUE(tree.MoveDown()) << i;
    tree.Update(0.2f);
  }
  EXPECT_EQ(tree.root_index, 5);
  EXPECT_EQ(tree.scroll_offset, 0);
  EXPECT_FALSE(tree.MoveDown()) << "root 5 is the last";
  EXPECT_FALSE(tree.ChooseRoot(-1));
  EXPECT_FALSE(tree.ChooseRoot(6));
  EXPECT_EQ(tree.GetSelectedRootRow(), 5);

  // Pages without trees clear the cursor; nothing more.
  tree.page = 2;
  EXPECT_TRUE(tree.ChooseRoot(0));
  EXPECT_EQ(tree.cursor, nullptr);
  EXPECT_FALSE(tree.GetRoot(0, 5)->has_cursor);
  tree.Update(0.2f);
  EXPECT_TRUE(tree.segments.empty());
  EXPECT_EQ(tree.GetSelectedRootRow(), -1);
}

TEST_F(UpgradeForest, SelectingClearsTheNewMarkAndLinesFollowTheSelectedRoot) {
  load(upgrades_tree_minimal_set());
  store.upgrades[0]->is_new = 1;
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  tree.page = 0;
  tree.ChooseRoot(0);
  tree.Update(0.2f);
  // red 0's tree: root-0, 0-5, 0-7, 5-6, 5-7; rows of 6 and 5 are shared.
  EXPECT_EQ(tree.segments.size(), 2u + 2u + 3u + 2u + 3u);
  tree.MoveRight();
  EXPECT_FALSE(store.is_new(0));
  // Roots take their rows from the window; upgrades start at the top row.
  EXPECT_FLOAT_EQ(tree.GetRoot(0, 3)->y, tree.GetY() + 3 * 19.5f);
  EXPECT_FLOAT_EQ(nodes_of(tree, 0)[0]->y, tree.GetY());
}

TEST_F(UpgradeForest, TheNodeWidgetIsLoadedWithTheNodesState) {
  load(upgrades_tree_minimal_set());
  store.set_state(store.upgrades[0], upgrade_manager::state_available);
  store.upgrades[0]->is_new = 1;
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  tree.page = 0;
  tree.ChooseRoot(0);
  IGO3DUpgradeTreeNodeWidget& w = *tree.node_widget;
  tree.ConfigureNodeWidget(tree.GetRoot(0, 0));
  EXPECT_TRUE(w.IsVisible());
  EXPECT_TRUE(w.is_category);
  EXPECT_TRUE(w.has_cursor);
  EXPECT_FALSE(w.arrow_flags[IGO3DUpgradeTreeNodeWidget::up]);
  EXPECT_TRUE(w.arrow_flags[IGO3DUpgradeTreeNodeWidget::down]);
  EXPECT_FALSE(w.arrow_flags[IGO3DUpgradeTreeNodeWidget::left]);
  EXPECT_TRUE(w.arrow_flags[IGO3DUpgradeTreeNodeWidget::right]);
  tree.ConfigureNodeWidget(nodes_of(tree, 0)[0]);
  EXPECT_FALSE(w.is_category);
  EXPECT_FALSE(w.has_cursor);
  EXPECT_TRUE(w.available);
  EXPECT_TRUE(w.is_new);
  EXPECT_FALSE(w.locked);
  for (bool f : w.arrow_flags) EXPECT_FALSE(f) << "not the cursor";
  tree.ConfigureNodeWidget(nullptr);
  EXPECT_FALSE(w.IsVisible());
}

// The node widget and the connector dot replaced by spies that record the
// placement of each draw.
struct spy_dot : IGO3DWidget {
  spy_dot() : IGO3DWidget(0) {}
  void Draw() override { placements.push_back(*parameters->placement); }
  std::vector<matrix4x4> placements;
};
struct spy_node : IGO3DUpgradeTreeNodeWidget {
  void Draw() override {
    placements.push_back(*parameters->placement);
    categories.push_back(is_category);
  }
  std::vector<matrix4x4> placements;
  std::vector<bool> categories;
};

TEST_F(UpgradeForest, OnlyTheSelectedRootsTreeIsDrawnBeyondTheRootColumn) {
  load(upgrades_tree_minimal_set());
  IGO3DUpgradeTreeWidget tree;
  tree.Init();
  delete tree.node_widget;
  auto* nodes = new spy_node;
  tree.node_widget = nodes;
  delete tree.connector_dot;
  auto* dot = new spy_dot;
  tree.connector_dot = dot;
  ASSERT_NE(nodes->parameters, nullptr);
  ASSERT_NE(nodes->parameters->placement, nullptr);
  tree.page = 0;
  tree.ChooseRoot(0);
  tree.Update(0.0f);
  EXPECT_FLOAT_EQ(dot->GetScale(), 0.1f);
  matrix4x4 id;
  id.set_identity();
  tree.RenderChildWidget(nodes, id, id, nullptr, nullptr);
  // Six roots, then the four upgrades of red 0's tree in level order.
  ASSERT_EQ(nodes->placements.size(), 10u);
  EXPECT_EQ(nodes->categories, (std::vector<bool>{true, false, false, false, false, true, true, true, true, true}));
  const UpgradeTreeNode* first = tree.GetRoot(0, 0)->FindByOrder(1);
  EXPECT_FLOAT_EQ(nodes->placements[1].m[3][0], -first->x * 0.01f);
  EXPECT_FLOAT_EQ(nodes->placements[1].m[3][2], first->y * 0.01f);

  // A horizontal run, a vertical run and a diagonal one: the diagonal is
  // skipped; each run is the dot stretched along its axis about its middle.
  tree.segments = {{0.0f, 0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 5.0f, 5.0f}};
  tree.RenderChildWidget(dot, id, id, nullptr, nullptr);
  ASSERT_EQ(dot->placements.size(), 2u);
  EXPECT_FLOAT_EQ(dot->placements[0].m[0][0], 6.8f);
  EXPECT_FLOAT_EQ(dot->placements[0].m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(dot->placements[0].m[3][0], -0.05f);
  EXPECT_FLOAT_EQ(dot->placements[1].m[2][2], 6.8f);
  EXPECT_FLOAT_EQ(dot->placements[1].m[3][2], 0.05f);

  // Pages without roots draw no node.
  nodes->placements.clear();
  tree.page = 2;
  tree.ChooseRoot(0);
  tree.RenderChildWidget(nodes, id, id, nullptr, nullptr);
  EXPECT_TRUE(nodes->placements.empty());
}

}  // namespace
