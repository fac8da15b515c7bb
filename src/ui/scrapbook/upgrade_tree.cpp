/*
 * Builds, numbers, lays out and connects the forest of upgrades. Init makes the nodes, link_node
 * joins them from the store's dependency lists, and marked nodes move under their root before
 * depths, orders, rows and columns are set. UpdatePositions turns rows and columns into
 * coordinates, which RebuildConnectors reads, so it must run after it. A node may have several
 * parents, so the recursive walks can visit it once per path; they end only while no node is its
 * own descendant. In the widget's forest the links own nothing: the widget deletes the nodes.
 */
#include "ui/scrapbook/upgrade_tree.h"

#include <algorithm>

#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"

#include "world/peds/upgrades/upgrade_manager.h"

int32_t upgrade_tree_display_order(int32_t upgrade_index) {
  return g_upgrade_manager != nullptr ? g_upgrade_manager->get_display_order(upgrade_index) : -1;
}

UpgradeTreeNode::~UpgradeTreeNode() {
  // Runs down through each child's own destructor, so a child may be listed by one owning parent
  // only, or it is deleted twice.
  if (owns_children)
    for (UpgradeTreeNode* c : children) delete c;
}

void UpgradeTreeNode::AddChild(UpgradeTreeNode* child) {
  if (child == nullptr) return;
  if (std::find(children.begin(), children.end(), child) != children.end()) return;
  const int32_t order = upgrade_tree_display_order(child->upgrade_index);
  if (order != -1) {
    for (auto it = children.begin(); it != children.end(); ++it) {
      // Strictly later, so a child of equal order goes after those already there; a sibling
      // without an order compares as -1 and is passed over.
      if (*it != nullptr && upgrade_tree_display_order((*it)->upgrade_index) > order) {
        children.insert(it, child);
        return;
      }
    }
  }
  children.push_back(child);
}

void UpgradeTreeNode::AddParent(UpgradeTreeNode* parent) {
  if (parent == nullptr) return;
  if (std::find(parents.begin(), parents.end(), parent) != parents.end()) return;
  parents.push_back(parent);
}

void UpgradeTreeNode::RemoveChild(UpgradeTreeNode* child) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

void UpgradeTreeNode::AttachMarkedToRoot(UpgradeTreeNode* root) {
  if (root == nullptr) return;
  if (this != root && attach_to_root) {
    // The parents list is the only record of who still lists this node, so they let go before it
    // is cleared.
    for (UpgradeTreeNode* p : parents)
      if (p != nullptr) p->RemoveChild(this);
    parents.clear();
    AddParent(root);
    root->AddChild(this);
    attach_to_root = false;
  }
  // By index: a node moved under the root grows the root's list during the
  // walk, and is visited again there (its mark is already cleared).
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] != nullptr) children[i]->AttachMarkedToRoot(root);
}

void UpgradeTreeNode::SetDepth(int32_t d) {
  depth = d;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr) c->SetDepth(d + 1);
}

int32_t UpgradeTreeNode::GetMaxDepth() const {
  int32_t m = depth;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr) m = std::max(m, c->GetMaxDepth());
  return m;
}

// Called with level rising from 0 and the counter carried over. A node reached again through a
// second parent takes a new number and keeps that one, so numbers can be left unused.
int32_t UpgradeTreeNode::NumberLevel(int32_t level, int32_t counter) {
  if (level < depth) return counter;
  if (level == depth) {
    order = counter;
    return counter + 1;
  }
  for (UpgradeTreeNode* c : children)
    if (c != nullptr) counter = c->NumberLevel(level, counter);
  return counter;
}

int32_t UpgradeTreeNode::GetMaxOrder() const {
  int32_t m = order;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr) m = std::max(m, c->GetMaxOrder());
  return m;
}

UpgradeTreeNode* UpgradeTreeNode::FindByOrder(int32_t n) {
  // Unnumbered nodes hold -1, which a negative n would otherwise match.
  if (n < 0) return nullptr;
  if (order == n) return this;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr)
      if (UpgradeTreeNode* found = c->FindByOrder(n)) return found;
  return nullptr;
}

int32_t UpgradeTreeNode::GetSpan() const {
  if (children.empty()) return 1;
  int32_t sum = 0;
  for (const UpgradeTreeNode* c : children) {
    if (c == nullptr) continue;
    const int32_t span = c->GetSpan();
    // A node over two leaves spans 2 and counts as 3 in its parent's span; the same parent's
    // GetHeight adds just the 2.
    sum += span % 2 == 0 ? span + 1 : span;
  }
  return sum;
}

int32_t UpgradeTreeNode::GetHeight() const {
  if (children.empty()) return 1;
  int32_t sum = 0;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr) sum += c->GetSpan();
  return sum;
}

int32_t UpgradeTreeNode::Layout(int32_t r, int32_t c) {
  // The column only grows, from -1 at first: a node with parents in columns 1 and 3 ends in column
  // 4 whichever is laid out last. The row is simply overwritten.
  column = std::max(c, column);
  first_col = last_col = column;
  const int32_t h = GetHeight();
  row = first_row = last_row = r;
  int32_t next = r;
  for (UpgradeTreeNode* child : children) {
    if (child == nullptr) continue;
    // A first child over two leaves answers 2, so under a node in row 0 the second child starts in
    // row 2.
    next += child->Layout(next, column + 1);
    first_row = std::min(first_row, child->first_row);
    last_row = std::max(last_row, child->last_row);
    first_col = std::min(first_col, child->first_col);
    last_col = std::max(last_col, child->last_col);
  }
  return h;
}

void UpgradeTreeNode::SetPosition(float x0, float y0) {
  if (column > 0) {
    // Column 1 stands 15 units from x0 and each later one 33 further, so column 3 is at 15 + 66 =
    // 81. The whole subtree gets the same x0 and y0: coordinates are not relative to the parent.
    x = static_cast<float>(double(float(column - 1)) * column_pitch + first_column_offset + x0);
    y = static_cast<float>(double(float(row)) * upgrade_row_pitch + y0);
  } else {
    x = x0;
    y = static_cast<float>(double(float(row)) * root_row_pitch + y0);
  }
  first_column = column == 0;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr) c->SetPosition(x0, y0);
}

void UpgradeTreeNode::NumberTree() {
  // Depths come first, since the level walk compares against them. The counter runs on between
  // levels: a root with two children and one grandchild gets 0, 1, 2 and 3.
  SetDepth(0);
  int32_t counter = 0;
  const int32_t deepest = GetMaxDepth();
  for (int32_t level = 0; level <= deepest; ++level) counter = NumberLevel(level, counter);
}

namespace {

// The global texts of the category roots' captions, per suit page.
constexpr int32_t red_captions[IGO3DUpgradeTreeWidget::category_count] = {2777, 2702, 2762, 3065, 2735, 2660};
constexpr int32_t black_captions[IGO3DUpgradeTreeWidget::category_count] = {2777, 2702, 2762, 3065, 2735, 2981};

UpgradeTreeNode* make_root(int32_t caption, int32_t suit) {
  auto* r = new UpgradeTreeNode;
  r->name = mString(global_text_by_index(caption));
  r->suit = suit;
  r->owns_children = false;
  return r;
}

}  // namespace

IGO3DUpgradeTreeWidget::IGO3DUpgradeTreeWidget() : IGO3DWidget(compute_string_hash("ui_shell_upgrade_tree")) {
  // Hidden until Init finds the store loaded and builds the forest.
  SetVisible(false);
  for (int32_t k = 0; k < category_count; ++k) {
    red_roots[k] = make_root(red_captions[k], 0);
    black_roots[k] = make_root(black_captions[k], 1);
  }
}

IGO3DUpgradeTreeWidget::~IGO3DUpgradeTreeWidget() {
  for (UpgradeTreeNode* r : roots) delete r;
  for (int32_t k = 0; k < category_count; ++k) {
    delete red_roots[k];
    delete black_roots[k];
  }
  for (UpgradeTreeNode* n : upgrade_nodes) delete n;
}

UpgradeTreeNode* IGO3DUpgradeTreeWidget::GetRoot(int32_t for_page, int32_t index) const {
  if (index < 0 || index >= GetRootCount(for_page)) return nullptr;
  return for_page == 0 ? red_roots[index] : black_roots[index];
}

void IGO3DUpgradeTreeWidget::link_node(UpgradeTreeNode* node, const std::vector<UpgradeTreeNode*>& by_index,
                                       const std::vector<UpgradeTreeNode*>& both_suits) {
  if (node == nullptr || node->upgrade_index < 0) return;
  std::vector<int32_t> deps;
  g_upgrade_manager->find_dependents(node->upgrade_index, deps);
  std::sort(deps.begin(), deps.end());
  for (int32_t d : deps) {
    if (d < 0 || static_cast<size_t>(d) >= by_index.size()) continue;
    UpgradeTreeNode* child = by_index[static_cast<size_t>(d)];
    // An upgrade of both suits has a null entry in by_index; its node of the parent's suit is
    // taken instead.
    if (child == nullptr)
      for (UpgradeTreeNode* n : both_suits)
        if (n->upgrade_index == d && n->suit == node->suit) {
          child = n;
          break;
        }
    // A dependent of the other suit gets no link here, and having a prerequisite it gets no
    // category root either.
    if (child == nullptr || child->suit != node->suit) continue;
    node->AddChild(child);
    child->AddParent(node);
  }
  if (g_upgrade_manager->get_prerequisite_count(node->upgrade_index) == 0) {
    const int32_t c = g_upgrade_manager->get_node_slot(node->upgrade_index);
    if (c >= 0 && c < category_count && (node->suit == 0 || node->suit == 1)) {
      UpgradeTreeNode* root = GetRoot(node->suit, c);
      root->AddChild(node);
      node->AddParent(root);
    }
  }
}

void IGO3DUpgradeTreeWidget::Init() {
  if (built || g_upgrade_manager == nullptr || !g_upgrade_manager->lists_built) return;
  const upgrade_manager& store = *g_upgrade_manager;
  const int32_t n = store.get_upgrade_count();
  std::vector<UpgradeTreeNode*> by_index, both_suits;
  auto make = [&](int32_t i) {
    auto* node = new UpgradeTreeNode;
    node->owns_children = false;
    upgrade_nodes.push_back(node);
    // An index without an upgrade keeps its node at upgrade_index -1: by_index still has one entry
    // per index, and link_node skips it.
    if (store.upgrade_exists(i)) {
      node->upgrade_index = i;
      node->suit = store.get_kind(i);
      node->attach_to_root = store.get_tree_flag(i);
    }
    return node;
  };
  for (int32_t i = 0; i < n; ++i) {
    if (store.get_kind(i) == 2) {
      UpgradeTreeNode* red = make(i);
      UpgradeTreeNode* black = make(i);
      red->suit = 0;
      black->suit = 1;
      both_suits.push_back(red);
      both_suits.push_back(black);
      by_index.push_back(nullptr);
    } else {
      by_index.push_back(make(i));
    }
  }
  // Linking waits until all nodes exist, as a dependent may have a higher index than the upgrade
  // it needs.
  for (UpgradeTreeNode* node : by_index) link_node(node, by_index, both_suits);
  for (UpgradeTreeNode* node : both_suits) link_node(node, by_index, both_suits);
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->AttachMarkedToRoot(GetRoot(p, k));
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->NumberTree();
  // Laid out after the moves, because Layout never lowers a column: a node first placed in column
  // 3 would stay there under the root.
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->Layout(0, 0);
  built = true;
  SetVisible(true);
}

void IGO3DUpgradeTreeWidget::UpdatePositions() {
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) {
      UpgradeTreeNode* root = GetRoot(p, k);
      // Scrolled by 2, root 4 lands in row 2 and root 1 gets -1. Only the roots' rows change; the
      // nodes below keep the rows Layout gave them.
      root->row = k >= scroll_offset && k < scroll_offset + root_window ? k - scroll_offset : -1;
      root->SetPosition(GetX(), GetY());
    }
}

void IGO3DUpgradeTreeWidget::RebuildConnectors() {
  // Cleared whatever the page, so leaving a suit page drops the old lines. An unset root_index of
  // -1 gives a null root, which adds none.
  segments.clear();
  if (page == 0 || page == 1) AddLinkSegments(GetRoot(page, root_index));
}

void IGO3DUpgradeTreeWidget::AddLinkSegments(const UpgradeTreeNode* node) {
  if (node == nullptr) return;
  const double start_x =
      node->first_column ? double(node->x) + first_column_start : double(node->x) + node_half_width;
  const float sx = static_cast<float>(start_x);
  const float y0 = node->y;
  for (size_t i = 0; i < node->children.size(); ++i) {
    const UpgradeTreeNode* c = node->children[i];
    if (c == nullptr) continue;
    const float cx = static_cast<float>(double(c->x) - node_half_width);
    const float cy = c->y;
    // For a node at x 15 and a child at 48 the line starts at 25, ends at 38 and turns at 31.5.
    const float mid = static_cast<float>(double(sx) + (double(cx) - double(sx)) * 0.5);
    segments.push_back({sx, y0, mid, y0});
    segments.push_back({mid, cy, cx, cy});
    if (cy != y0) segments.push_back({mid, y0, mid, cy});
  }
  for (const UpgradeTreeNode* c : node->children) AddLinkSegments(c);
}
