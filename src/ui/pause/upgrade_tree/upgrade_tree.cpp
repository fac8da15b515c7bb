/*
 * Builds, navigates and draws a forest of upgrades, with one set of category roots for suit 0 and
 * one for suit 1. Init makes nodes from the upgrade store, links them by prerequisite, then
 * numbers them (depth and order) and lays them out (row and column). Moving the cursor only marks
 * the layout dirty; the next Update turns rows and columns into positions and then rebuilds the
 * connector segments from them. RenderChildWidget draws the result by stamping one node widget and
 * one dot widget at many places. The recursive walks carry a count of levels left, and some also
 * stamp nodes with a shared generation number to visit them once.
 */
#include "ui/pause/upgrade_tree/upgrade_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "ui/pause/upgrade_tree/upgrade_tree_node_widget.h"
#include "ui/text/text.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

// Answers -1 without a store, which AddChild takes as "no order" and appends.
int32_t sort_key(const UpgradeTreeNode* n) {
  return g_upgrade_manager != nullptr ? g_upgrade_manager->get_display_order(n->upgrade_index) : -1;
}

// Each walk reports the first time a run of it is cut short, so a looped
// list is seen once rather than once per node.
void report_cut(const char* walk) {
  debug_printf("UpgradeTreeNode::%s: deeper than %d levels, the rest is skipped\n", walk,
               static_cast<int>(UpgradeTreeNode::walk_cap()));
}

// Layout gives a root column 0 and everything below it at least 1, so column 0 means there is no
// upgrade to look up in the store.
bool is_root_or_absent(const UpgradeTreeNode* n) { return n->column == 0; }

}  // namespace

// The longest chain without a repeat is a root followed by every upgrade once, hence count + 1.
// With 3 upgrades the root starts with 4 levels left and the deepest node still has 1. An upgrade
// for both suits has two nodes, but links join only nodes of one suit, so it counts once in a
// chain.
int32_t UpgradeTreeNode::walk_cap() {
  return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_count() + 1 : 256;
}

// ---- links ----

void UpgradeTreeNode::AddChild(UpgradeTreeNode* child) {
  if (child == nullptr) return;
  if (std::find(children.begin(), children.end(), child) != children.end()) return;
  const int32_t key = sort_key(child);
  // The child goes in before the first sibling with a greater display order: 2 added to 1, 3 gives
  // 1, 2, 3. Equal orders keep the sequence in which they were linked.
  if (key != -1) {
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (*it != nullptr && sort_key(*it) > key) {
        children.insert(it, child);
        return;
      }
    }
  }
  children.push_back(child);
}

// Parents stay in linking order, which matters because FindParentOfSuit takes the first match and
// so decides where a move to the left goes.
void UpgradeTreeNode::AddParent(UpgradeTreeNode* parent) {
  if (parent == nullptr) return;
  if (std::find(parents.begin(), parents.end(), parent) != parents.end()) return;
  parents.push_back(parent);
}

// Undoes one side of the link only; the child's own parent list is left to the caller, as
// attach_marked clears it itself.
void UpgradeTreeNode::RemoveChild(UpgradeTreeNode* child) {
  if (child == nullptr) return;
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

void UpgradeTreeNode::AttachMarkedToRoot(UpgradeTreeNode* root) { attach_marked(root, walk_cap()); }

void UpgradeTreeNode::attach_marked(UpgradeTreeNode* root, int32_t left) {
  if (root == nullptr) return;
  if (left < 0) return report_cut("AttachMarkedToRoot");
  if (this != root && attach_to_root) {
    // The parent list is the only way back to the lists that hold this node, so it is cleared only
    // after each parent has dropped the node.
    for (UpgradeTreeNode* p : parents)
      if (p != nullptr) p->RemoveChild(this);
    parents.clear();
    AddParent(root);
    root->AddChild(this);
    // Cleared so that meeting the node again in the root's list does not move it a second time.
    attach_to_root = false;
  }
  // By index, the length read again each step: a node moved under the root
  // grows the root's list during the walk and is visited there as well.
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] != nullptr) children[i]->attach_marked(root, left - 1);
}

// ---- numbering and layout ----

void UpgradeTreeNode::SetDepth(int32_t d) { set_depth(d, walk_cap()); }
// This walk has no stamp: a node with several parents is numbered again on each path and keeps the
// depth of the last one walked, as does its subtree.
void UpgradeTreeNode::set_depth(int32_t d, int32_t left) {
  if (left < 0) return report_cut("SetDepth");
  depth = d;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr) c->set_depth(d + 1, left - 1);
}

// One counter serves every stamped walk of every tree. A walk started inside another would change
// the generation under the outer one, which would then take its visited nodes for new, so walks
// must run one after the other.
uint32_t UpgradeTreeNode::walk_generation = 0;

uint32_t UpgradeTreeNode::begin_walk() {
  if (++walk_generation == 0) ++walk_generation;  // 0 is every new node's stamp
  return walk_generation;
}

int32_t UpgradeTreeNode::GetMaxDepth() const {
  begin_walk();
  return max_of(&UpgradeTreeNode::depth, walk_cap());
}
// The greatest value over the nodes below, each looked at once.
int32_t UpgradeTreeNode::max_of(int32_t UpgradeTreeNode::*field, int32_t left) const {
  // Compares with the current generation, so the caller must have called begin_walk just before.
  // The member pointer lets one walk serve both the depth and the order.
  walk_stamp = walk_generation;
  int32_t m = this->*field;
  if (left <= 0) return m;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr && c->walk_stamp != walk_generation) m = std::max(m, c->max_of(field, left - 1));
  return m;
}

int32_t UpgradeTreeNode::NumberLevel(int32_t level, int32_t counter) {
  return number_level(level, counter, walk_cap());
}
// Hands out numbers to the nodes at one level, left to right, and returns the next free number. A
// node with two parents is met twice and keeps the later number: under root 0 with children 1 and
// 2, a shared child gets 3, then 4, and no node holds 3. Users of the numbers must accept such
// gaps.
int32_t UpgradeTreeNode::number_level(int32_t level, int32_t counter, int32_t left) {
  // The node lies deeper than the level asked for, so its branch is left alone.
  if (level < depth) return counter;
  if (level == depth) {
    order = counter;
    return counter + 1;
  }
  if (left <= 0) return counter;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr) counter = c->number_level(level, counter, left - 1);
  return counter;
}

int32_t UpgradeTreeNode::GetMaxOrder() const {
  begin_walk();
  return max_of(&UpgradeTreeNode::order, walk_cap());
}

UpgradeTreeNode* UpgradeTreeNode::FindByOrder(int32_t n) { return find_by_order(n, walk_cap()); }
UpgradeTreeNode* UpgradeTreeNode::find_by_order(int32_t n, int32_t left) {
  // Stepping up from order 0 asks for -1, which must find nothing.
  if (n < 0) return nullptr;
  if (order == n) return this;
  if (left <= 0) return nullptr;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr)
      if (UpgradeTreeNode* found = c->find_by_order(n, left - 1)) return found;
  return nullptr;
}

uint32_t UpgradeTreeNode::span_generation = 0;

// A new generation makes every stored span stale at once, without a walk to clear them.
int32_t UpgradeTreeNode::GetSpan() const {
  ++span_generation;
  return span(walk_cap());
}
// A span depends only on the subtree below, which no walk changes: within
// one asking (one generation) each node's span is worked out once, however
// many paths lead to it.
int32_t UpgradeTreeNode::span(int32_t left) const {
  if (span_stamp == span_generation) return span_memo;
  int32_t sum = 1;
  if (!children.empty() && left > 0) {
    sum = 0;
    for (const UpgradeTreeNode* c : children) {
      if (c == nullptr) continue;
      const int32_t s = c->span(left - 1);
      // An even span is padded to an odd one when the parent adds it up. A node with two leaves
      // has span 2 but counts as 3 in its parent's sum; a leaf counts as 1.
      sum += s % 2 == 0 ? s + 1 : s;
    }
  }
  span_memo = sum;
  span_stamp = span_generation;
  return sum;
}

int32_t UpgradeTreeNode::GetHeight() const {
  ++span_generation;
  return height(walk_cap());
}
// Adds up the children's spans without the padding that span gives them at this level. For one
// child with two leaves and one leaf child the height is 2 + 1 = 3, while the span is 3 + 1 = 4.
// It reads the stored spans, so the caller must have started a new span generation.
int32_t UpgradeTreeNode::height(int32_t left) const {
  if (children.empty() || left <= 0) return 1;
  int32_t sum = 0;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr) sum += c->span(left - 1);
  return sum;
}

int32_t UpgradeTreeNode::Layout(int32_t r, int32_t c) {
  // One generation covers the whole layout, so the height asked for at each node reuses spans
  // already worked out.
  ++span_generation;
  return layout(r, c, walk_cap());
}
int32_t UpgradeTreeNode::layout(int32_t r, int32_t c, int32_t left) {
  // A node reached by several paths keeps the rightmost column, so it stands to the right of each
  // parent that led to it. The old column takes part too: laying out again can move a node right
  // but never back left.
  column = std::max(c, column);
  first_col = last_col = column;
  const int32_t h = height(left);
  // The row, unlike the column, is simply overwritten, so the last path walked decides it. The
  // bounds start at the node's own cell and are widened by each child below.
  row = first_row = last_row = r;
  if (left <= 0) {
    if (!children.empty()) report_cut("Layout");
    return h;
  }
  int32_t next = r;
  for (UpgradeTreeNode* child : children) {
    if (child == nullptr) continue;
    // The first child shares its parent's row and each later one starts below the height of those
    // before it. If the first child of a root at row 0 has two leaves, that child is at row 0, its
    // leaves at 0 and 1, and the second child at row 2.
    next += child->layout(next, column + 1, left - 1);
    first_row = std::min(first_row, child->first_row);
    last_row = std::max(last_row, child->last_row);
    first_col = std::min(first_col, child->first_col);
    last_col = std::max(last_col, child->last_col);
  }
  return h;
}

void UpgradeTreeNode::SetPosition(float x0, float y0, float, float) {
  begin_walk();
  set_position(x0, y0, walk_cap());
}
// A position follows from the node's own row and column alone: a node
// reached again would get the same one, so each is placed once.
void UpgradeTreeNode::set_position(float x0, float y0, int32_t left) {
  walk_stamp = walk_generation;
  // Upgrades and roots use different row pitches and both count from y0. Upgrade rows do not
  // follow the root's row, so a tree starts at the top of the panel even when its root is further
  // down the list.
  if (column > 0) {
    x = static_cast<float>(double(float(column - 1)) * column_pitch + first_column_offset + x0);
    y = static_cast<float>(double(float(row)) * upgrade_row_pitch + y0);
  } else {
    x = x0;
    y = static_cast<float>(double(float(row)) * root_row_pitch + y0);
  }
  // AddLinkSegments reads this to pick where a line leaves the node.
  first_column = column == 0;
  if (left <= 0) return;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr && c->walk_stamp != walk_generation) c->set_position(x0, y0, left - 1);
}

// A node contains itself. FindRootOf relies on this to find a root, and link to refuse an upgrade
// placed under itself.
bool UpgradeTreeNode::Contains(const UpgradeTreeNode* node) const {
  if (node == nullptr) return false;
  begin_walk();
  return contains(node, walk_cap());
}
// Each node looked at once: one that did not lead to `node` the first time
// will not the next.
bool UpgradeTreeNode::contains(const UpgradeTreeNode* node, int32_t left) const {
  walk_stamp = walk_generation;
  if (node == this) return true;
  if (left <= 0) return false;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr && c->walk_stamp != walk_generation && c->contains(node, left - 1)) return true;
  return false;
}

void UpgradeTreeNode::SetExpanded(bool on) {
  begin_walk();
  set_expanded(on, walk_cap());
}
void UpgradeTreeNode::set_expanded(bool on, int32_t left) {
  walk_stamp = walk_generation;
  expanded = on;
  if (left <= 0) return;
  for (UpgradeTreeNode* c : children)
    if (c != nullptr && c->walk_stamp != walk_generation) c->set_expanded(on, left - 1);
}

// Depths come first because both the deepest level and the numbering read them. Numbers run level
// by level: root 0, its children 1 and 2, then the children of 1 as 3 and 4 and the child of 2 as
// 5. Neighbours on a level are thus one apart even under different parents, which is what vertical
// moves step by.
void UpgradeTreeNode::NumberTree() {
  SetDepth(0);
  int32_t counter = 0;
  const int32_t deepest = GetMaxDepth();
  for (int32_t level = 0; level <= deepest; ++level) counter = NumberLevel(level, counter);
}

void UpgradeTreeNode::DumpLayout(std::string* out) const {
  if (out != nullptr) dump(out, walk_cap());
}
void UpgradeTreeNode::dump(std::string* out, int32_t left) const {
  char line[320];
  int n = 0;
  // The indent stops at 64 tabs so that a deep node still leaves most of the buffer for its text;
  // snprintf cuts what does not fit.
  for (int32_t i = 0; i < depth && n < 64; ++i) line[n++] = '\t';
  std::snprintf(line + n, sizeof line - n, "[%s] -->\t<%d, %d>\t(%d, %d)\t\tROW(%d, %d)\tCOL(%d, %d)\n",
                GetNameText().c_str(), int(depth), int(order), int(row), int(column), int(first_row), int(last_row),
                int(first_col), int(last_col));
  *out += line;
  if (left <= 0) return;
  for (const UpgradeTreeNode* c : children)
    if (c != nullptr) c->dump(out, left - 1);
}

// ---- texts ----

mString UpgradeTreeNode::GetNameText() const {
  // A root has no store text; its caption is kept in its name field, which ConfigureNodeWidget
  // reads.
  if (is_root_or_absent(this) || g_upgrade_manager == nullptr) return mString();
  return g_upgrade_manager->get_display_text_1(upgrade_index);
}

mString UpgradeTreeNode::GetDescriptionText() const {
  if (is_root_or_absent(this) || g_upgrade_manager == nullptr) return mString();
  return g_upgrade_manager->get_display_text_2(upgrade_index);
}

mString UpgradeTreeNode::GetInstructionText() const {
  if (is_root_or_absent(this) || g_upgrade_manager == nullptr) return mString();
  return g_upgrade_manager->get_display_text_3(upgrade_index);
}

mString UpgradeTreeNode::GetCostText() const {
  if (is_root_or_absent(this) || g_upgrade_manager == nullptr) return mString();
  const int32_t cost = static_cast<int32_t>(g_upgrade_manager->get_cost(upgrade_index));
  // A zero cost has a text of its own. Otherwise text 947 is itself the printf format, so it must
  // take exactly one int.
  if (cost == 0) return mString(global_text_by_index(2498));
  char text[128];
  std::snprintf(text, sizeof text, global_text_by_index(947), static_cast<int>(cost));
  return mString(text);
}

mString UpgradeTreeNode::GetVideoName() const {
  if (is_root_or_absent(this) || g_upgrade_manager == nullptr) return mString();
  // A locked upgrade has no video. Otherwise the suit picks the name, which is why Init gives the
  // two copies of a both-suit upgrade suits 0 and 1.
  if (g_upgrade_manager->is_locked(upgrade_index)) return mString();
  if (suit == 0) return g_upgrade_manager->get_red_text(upgrade_index);
  if (suit == 1) return g_upgrade_manager->get_black_text(upgrade_index);
  return mString();
}

// ---- the widget ----

float IGO3DUpgradeTreeWidget::pulse_phase = 0.0f;

namespace {

// The global texts of the category roots' captions, per suit page.
constexpr int32_t red_captions[IGO3DUpgradeTreeWidget::category_count] = {2777, 2702, 2762, 3065, 2735, 2660};
constexpr int32_t black_captions[IGO3DUpgradeTreeWidget::category_count] = {2777, 2702, 2762, 3065, 2735, 2981};

// Suit 2 belongs to both suits and so matches either.
bool suits_match(const UpgradeTreeNode* a, const UpgradeTreeNode* b) {
  return a->suit == b->suit || a->suit == 2 || b->suit == 2;
}

}  // namespace

IGO3DUpgradeTreeWidget::IGO3DUpgradeTreeWidget() : IGO3DWidget(compute_string_hash("ui_shell_upgrade_tree")) {
  // Hidden until Init finds the store loaded and builds the forest.
  SetVisible(false);
  for (int32_t k = 0; k < category_count; ++k) {
    red_roots[k] = NewNode();
    red_roots[k]->name = mString(global_text_by_index(red_captions[k]));
    red_roots[k]->suit = 0;
    black_roots[k] = NewNode();
    black_roots[k]->name = mString(global_text_by_index(black_captions[k]));
    black_roots[k]->suit = 1;
  }
  // Both widgets may be null after a failed allocation, so every use of them here checks first.
  connector_dot = new (std::nothrow) IGO3DWidget(compute_string_hash("ui_shell_connector_dot"));
  if (connector_dot != nullptr) connector_dot->SetColor(0.5f, 0.5f, 0.5f);
  node_widget = new (std::nothrow) IGO3DUpgradeTreeNodeWidget;
}

IGO3DUpgradeTreeWidget::~IGO3DUpgradeTreeWidget() {
  cursor = nullptr;
  for (UpgradeTreeNode* n : nodes) delete n;
  nodes.clear();
  segments.clear();
  segments.shrink_to_fit();
  // Both widgets leave the base's list before they are deleted, so the base destructor, which runs
  // later, finds no pointer to a dead widget.
  free_widgets.remove(connector_dot);
  free_widgets.remove(node_widget);
  delete connector_dot;
  delete node_widget;
}

// The nodes list owns every node, roots included, and the destructor deletes from it alone. The
// links, the root arrays and the cursor only point.
UpgradeTreeNode* IGO3DUpgradeTreeWidget::NewNode() {
  auto* n = new UpgradeTreeNode;
  nodes.push_back(n);
  return n;
}

// An index outside the page gives null, so callers may step one past either end and test the
// result.
UpgradeTreeNode* IGO3DUpgradeTreeWidget::GetRoot(int32_t for_page, int32_t index) const {
  if (index < 0 || index >= GetRootCount(for_page)) return nullptr;
  return for_page == 0 ? red_roots[index] : black_roots[index];
}

int32_t IGO3DUpgradeTreeWidget::GetSelectedRootRow() const {
  const UpgradeTreeNode* r = GetSelectedRoot();
  return r != nullptr ? r->row : -1;
}

// The outputs are written only on success; a null node or one linked under no root leaves them as
// they were.
bool IGO3DUpgradeTreeWidget::FindRootOf(const UpgradeTreeNode* node, int32_t& found_page,
                                        int32_t& found_index) const {
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k)
      if (GetRoot(p, k)->Contains(node)) {
        found_page = p;
        found_index = k;
        return true;
      }
  return false;
}

// Another root is the neighbour of a root. Below that, the next number may already belong to the
// next level, so the depth must match: with 1 and 2 on one level and 3 beneath them, nothing is
// below 2. move_vertical applies the same tests, and the two must agree or the arrows would
// promise moves that fail.
UpgradeTreeNode* IGO3DUpgradeTreeWidget::find_vertical(const UpgradeTreeNode* node, int32_t step) const {
  int32_t p = -1, k = -1;
  if (node == nullptr || !FindRootOf(node, p, k)) return nullptr;
  if (node->depth == 0) return GetRoot(p, k + step);
  UpgradeTreeNode* n = GetRoot(p, k)->FindByOrder(node->order + step);
  return n != nullptr && n->depth == node->depth && n->suit == node->suit ? n : nullptr;
}

UpgradeTreeNode* IGO3DUpgradeTreeWidget::FindParentOfSuit(const UpgradeTreeNode* node) const {
  if (node == nullptr) return nullptr;
  for (UpgradeTreeNode* p : node->parents)
    if (p != nullptr && suits_match(p, node)) return p;
  return nullptr;
}

// The children searched are the cursor's; the argument gives only the suit. ConfigureNodeWidget
// asks for the cursor alone, where both are the same node.
UpgradeTreeNode* IGO3DUpgradeTreeWidget::FindChildOfSuit(const UpgradeTreeNode* node) const {
  if (node == nullptr || cursor == nullptr) return nullptr;
  for (UpgradeTreeNode* c : cursor->children)
    if (c != nullptr && suits_match(c, node)) return c;
  return nullptr;
}

void IGO3DUpgradeTreeWidget::link(UpgradeTreeNode* parent, UpgradeTreeNode* child) {
  // A prerequisite loop in the data would make the walks below run round it
  // for ever: the link that would close it is left out.
  if (child->Contains(parent)) {
    ++refused_links;
    debug_printf("IGO3DUpgradeTreeWidget: upgrade %d under %d would close a loop of prerequisites; not linked\n",
                 static_cast<int>(child->upgrade_index), static_cast<int>(parent->upgrade_index));
    return;
  }
  // Both sides are set together: layout and drawing follow the children, while the move to the
  // left and the move under the root follow the parents.
  parent->AddChild(child);
  child->AddParent(parent);
}

void IGO3DUpgradeTreeWidget::link_node(UpgradeTreeNode* node, const std::vector<UpgradeTreeNode*>& by_index,
                                       const std::vector<UpgradeTreeNode*>& both_suits,
                                       const std::vector<std::vector<int32_t>>& dependents) {
  if (node == nullptr || node->upgrade_index < 0) return;
  for (int32_t d : dependents[static_cast<size_t>(node->upgrade_index)]) {
    if (d < 0 || static_cast<size_t>(d) >= by_index.size()) continue;
    UpgradeTreeNode* child = by_index[static_cast<size_t>(d)];
    // A null entry stands for an upgrade of both suits, whose copy of the parent's suit is looked
    // up instead. A dependant of the other suit stays unlinked.
    if (child == nullptr)
      for (UpgradeTreeNode* n : both_suits)
        if (n->upgrade_index == d && n->suit == node->suit) {
          child = n;
          break;
        }
    if (child == nullptr || child->suit != node->suit) continue;
    link(node, child);
  }
  // An upgrade without prerequisites hangs directly from its category's root. No loop test is
  // needed, since children come only from the upgrade lists and a root is never among them.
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
  // Does nothing until the store has its lists, so it can be called again later; once built,
  // further calls leave the forest alone.
  if (built || g_upgrade_manager == nullptr || !g_upgrade_manager->lists_built) return;
  const upgrade_manager& store = *g_upgrade_manager;
  const int32_t n = store.get_upgrade_count();
  std::vector<UpgradeTreeNode*> by_index, both_suits;
  by_index.reserve(static_cast<size_t>(n));
  nodes.reserve(nodes.size() + static_cast<size_t>(n) * 2);
  auto make = [&](int32_t i) {
    UpgradeTreeNode* node = NewNode();
    // A gap in the store still gets a node, so that position i of by_index always stands for
    // upgrade i.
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
      // Replaces the 2 that make copied from the store; the linking compares suits for equality
      // and would match neither side otherwise.
      red->suit = 0;
      black->suit = 1;
      both_suits.push_back(red);
      both_suits.push_back(black);
      by_index.push_back(nullptr);
    } else {
      by_index.push_back(make(i));
    }
  }
  // Every upgrade's dependants in ascending order, as the store's
  // find_dependents answers them, from one pass over the prerequisite lists
  // rather than a scan of the whole list per upgrade.
  std::vector<std::vector<int32_t>> dependents(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    const rpg_upgrade* r = store.upgrades[static_cast<size_t>(j)];
    if (r == nullptr) continue;
    for (uint32_t k = 0; k < r->prerequisites.count; ++k) {
      const int32_t p = r->prerequisites.data[k];
      // Skips indices outside the list, which would overrun the table, and an upgrade that names
      // itself.
      if (p < 0 || p >= n || p == j) continue;
      std::vector<int32_t>& d = dependents[static_cast<size_t>(p)];
      // j only grows, so each list comes out ascending and a repeat can only be the last entry:
      // upgrade 5 naming 2 twice is entered once.
      if (d.empty() || d.back() != j) d.push_back(j);
    }
  }
  for (UpgradeTreeNode* node : by_index) link_node(node, by_index, both_suits, dependents);
  for (UpgradeTreeNode* node : both_suits) link_node(node, by_index, both_suits, dependents);
  // Without a marked node the move under the roots has nothing to do.
  bool any_marked = false;
  for (const UpgradeTreeNode* node : nodes) any_marked = any_marked || node->attach_to_root;
  if (any_marked)
    for (int32_t p = 0; p < 4; ++p)
      for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->AttachMarkedToRoot(GetRoot(p, k));
  // Depth and order do not follow later changes to the links, so the numbering waits until all
  // linking and moving is done.
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->NumberTree();
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->Layout(0, 0);
  // The layout's diagnostic lines are composed only for a caller that asks
  // for them (DumpLayout with a text); the build asks for none.
  built = true;
  SetVisible(true);
}

void IGO3DUpgradeTreeWidget::UpdatePositions() {
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) {
      UpgradeTreeNode* root = GetRoot(p, k);
      // Replaces the row from the layout with the place in the scrolled window: at offset 2, root
      // 2 gets row 0 and root 1 gets -1. GetSelectedRootRow reports this value.
      root->row = k >= scroll_offset && k < scroll_offset + root_window ? k - scroll_offset : -1;
      root->SetPosition(GetX(), GetY());
    }
}

// The segments copy node positions, so this must run after UpdatePositions. Only the selected
// root's tree gets lines.
void IGO3DUpgradeTreeWidget::RebuildConnectors() {
  segments.clear();
  if (page == 0 || page == 1) AddLinkSegments(GetRoot(page, root_index));
}

void IGO3DUpgradeTreeWidget::AddLinkSegments(const UpgradeTreeNode* node) {
  if (node == nullptr) return;
  // The lines follow the links from the root down, one level per step: the
  // depth of a laid-out tree never passes the cap.
  struct walk {
    IGO3DUpgradeTreeWidget* w;
    void operator()(const UpgradeTreeNode* n, int32_t left) const {
      const double start_x = n->first_column ? double(n->x) + first_column_start : double(n->x) + node_half_width;
      const float sx = static_cast<float>(start_x);
      const float y0 = n->y;
      for (size_t i = 0; i < n->children.size(); ++i) {
        const UpgradeTreeNode* c = n->children[i];
        if (c == nullptr) continue;
        const float cx = static_cast<float>(double(c->x) - node_half_width);
        const float cy = c->y;
        // The line bends halfway. From (100, 50) to (140, 90) it becomes (100, 50)-(120, 50),
        // (120, 90)-(140, 90) and the upright (120, 50)-(120, 90). A child on the same row needs
        // no upright.
        const float mid = static_cast<float>(double(sx) + (double(cx) - double(sx)) * 0.5);
        w->segments.push_back({sx, y0, mid, y0});
        w->segments.push_back({mid, cy, cx, cy});
        if (cy != y0) w->segments.push_back({mid, y0, mid, cy});
      }
      if (left <= 0) return;
      for (const UpgradeTreeNode* c : n->children)
        if (c != nullptr) (*this)(c, left - 1);
    }
  };
  walk{this}(node, UpgradeTreeNode::walk_cap());
}

void IGO3DUpgradeTreeWidget::start_cooldown() {
  // A cooldown already running is not restarted, so repeated selections cannot stretch it.
  if (move_cooldown) return;
  move_cooldown = true;
  cooldown_time = 0.0f;
}

// Moves the cursor mark from the old node to the new one; null just removes it. It does not test
// the cooldown, which the move functions do, so a direct call works at any time. Landing on an
// upgrade is also what clears its "new" mark.
bool IGO3DUpgradeTreeWidget::SelectNode(UpgradeTreeNode* node) {
  if (cursor != nullptr) cursor->has_cursor = false;
  if (node != nullptr) {
    node->SetExpanded(true);
    node->has_cursor = true;
  }
  cursor = node;
  layout_dirty = true;
  if (node != nullptr && g_upgrade_manager != nullptr) g_upgrade_manager->clear_new(node->upgrade_index);
  start_cooldown();
  return true;
}

bool IGO3DUpgradeTreeWidget::ChooseRoot(int32_t i) {
  // Other pages have no cursor: the old one is dropped and the choice still counts as made.
  if (page != 0 && page != 1) {
    if (cursor != nullptr) cursor->has_cursor = false;
    cursor = nullptr;
    layout_dirty = true;
    start_cooldown();
    return true;
  }
  // Stepping past the first or last root is refused; the list does not wrap.
  if (i < 0 || i >= category_count) return false;
  // Scrolls just far enough to show the root. With a window of 4 at offset 0, choosing root 5
  // moves the offset to 2, which makes it the last one shown.
  if (i < scroll_offset) scroll_offset = i;
  if (i >= scroll_offset + root_window) scroll_offset = i - (root_window - 1);
  if (scroll_offset == -1) scroll_offset = i;
  // Every tree is collapsed before SelectNode expands the chosen one, so only that root keeps its
  // caption at full opacity.
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t k = 0; k < GetRootCount(p); ++k) GetRoot(p, k)->SetExpanded(false);
  root_index = i;
  if (cursor != nullptr) cursor->has_cursor = false;
  return SelectNode(GetRoot(page, i));
}

bool IGO3DUpgradeTreeWidget::move_vertical(int32_t step) {
  if (cursor == nullptr || GetSelectedRoot() == nullptr || move_cooldown) return false;
  if (cursor->depth == 0) return ChooseRoot(root_index + step);
  UpgradeTreeNode* n = GetSelectedRoot()->FindByOrder(cursor->order + step);
  if (n == nullptr || n->depth != cursor->depth || n->suit != cursor->suit) return false;
  return SelectNode(n);
}

bool IGO3DUpgradeTreeWidget::MoveLeft() {
  if (move_cooldown || cursor == nullptr) return false;
  UpgradeTreeNode* p = FindParentOfSuit(cursor);
  return p != nullptr && SelectNode(p);
}

bool IGO3DUpgradeTreeWidget::MoveRight() {
  if (move_cooldown || cursor == nullptr) return false;
  for (UpgradeTreeNode* c : cursor->children)
    if (c != nullptr) return SelectNode(c);
  return false;
}

void IGO3DUpgradeTreeWidget::Update(float dt) {
  if (layout_dirty) {
    UpdatePositions();
    RebuildConnectors();
    layout_dirty = false;
  }
  if (move_cooldown) {
    cooldown_time += dt;
    if (cooldown_time >= move_cooldown_seconds) {
      move_cooldown = false;
      cooldown_time = 0.0f;
    }
  }
  if (node_widget != nullptr) node_widget->Update(dt);
  if (connector_dot != nullptr && connector_dot->GetScale() != connector_scale)
    connector_dot->SetScale(connector_scale);
  // The phase is static and so shared by every widget of this type. It restarts from zero and
  // drops any time beyond the period.
  pulse_phase += dt;
  if (pulse_phase > pulse_period) pulse_phase = 0.0f;
}

void IGO3DUpgradeTreeWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  if (connector_dot != nullptr) free_widgets.push_back(connector_dot);
  if (node_widget != nullptr) free_widgets.push_back(node_widget);
}

// The same widget is drawn for every node in turn, so each call must set every flag, including the
// false ones, or the previous node's look would carry over.
void IGO3DUpgradeTreeWidget::ConfigureNodeWidget(const UpgradeTreeNode* node) {
  IGO3DUpgradeTreeNodeWidget* w = node_widget;
  if (w == nullptr) return;
  if (node == nullptr) {
    w->SetVisible(false);
    return;
  }
  w->SetVisible(true);
  // Arrows show only on the cursor and are asked of the searches that mirror the moves.
  if (node == cursor) {
    w->arrow_flags[IGO3DUpgradeTreeNodeWidget::up] = FindNodeAbove(node) != nullptr;
    w->arrow_flags[IGO3DUpgradeTreeNodeWidget::down] = FindNodeBelow(node) != nullptr;
    w->arrow_flags[IGO3DUpgradeTreeNodeWidget::left] = FindParentOfSuit(node) != nullptr;
    w->arrow_flags[IGO3DUpgradeTreeNodeWidget::right] = FindChildOfSuit(node) != nullptr;
  } else {
    for (bool& f : w->arrow_flags) f = false;
  }
  if (node->column == 0) {
    w->SetCaption(node->name);
    if (w->name_text != nullptr) {
      w->name_text->SetVisible(true);
      // TODO(ui): a dimmed text's own look is not known; a dimmed caption
      // is drawn at half opacity.
      w->name_text->SetAlpha(node->expanded || node->has_cursor ? 1.0f : 0.5f);
    }
    w->locked = w->purchased = w->available = w->is_new = false;
    w->is_category = true;
  } else {
    if (w->name_text != nullptr) w->name_text->SetVisible(false);
    const upgrade_manager* store = g_upgrade_manager;
    const int32_t i = node->upgrade_index;
    w->purchased = store != nullptr && store->is_upgrade_purchased(i);
    w->available = store != nullptr && store->is_available(i);
    w->locked = store != nullptr && store->is_locked(i);
    w->is_new = store != nullptr && store->is_new(i);
    w->is_category = false;
  }
  w->has_cursor = node->has_cursor;
}

void IGO3DUpgradeTreeWidget::draw_node_at(float x, float y, const matrix4x4& placement, const matrix4x4& world,
                                          const mesh_instance_record* render_flags, mesh_instance_params* params) {
  if (node_widget == nullptr) return;
  matrix4x4 shift, at;
  // Layout units shrink by 100, x is mirrored and y goes to z: (250, 120) becomes (-2.5, 0, 1.2).
  matrix4x4_translation(shift, vector3d{-x * 0.01f, 0.0f, y * 0.01f});
  matrix4x4_multiply(at, shift, placement);
  // The base version is named outright; an unqualified call would land in the override below,
  // match the node widget and recurse without end.
  IGO3DWidget::RenderChildWidget(node_widget, at, world, render_flags, params);
}

void IGO3DUpgradeTreeWidget::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement,
                                               const matrix4x4& world, const mesh_instance_record* render_flags,
                                               mesh_instance_params* params) {
  if (child != nullptr && child == connector_dot) {
    for (const upgrade_link_segment& s : segments) {
      const float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
      const float mx = s.x1 + dx * 0.5f, my = s.y1 + dy * 0.5f;
      vector3d scale{1.0f, 1.0f, 1.0f};
      // The exact comparison works because the ends of a straight run are copies of the same
      // float. The dot is stretched along the run and centred on it: (100, 50)-(120, 50) gives an
      // x scale of 13.6 at the midpoint (110, 50).
      if (dx == 0.0f) {
        scale.z = std::fabs(dy * 0.68f);
      } else if (dy == 0.0f) {
        scale.x = std::fabs(dx * 0.68f);
      } else {
        continue;  // only straight runs are drawn
      }
      matrix4x4 sm, tm, st, at;
      matrix4x4_set_scale(sm, scale);
      matrix4x4_translation(tm, vector3d{-mx * 0.01f, 0.0f, my * 0.01f});
      // The scale is applied before the shift; the other way round it would stretch the offset as
      // well and move the line.
      matrix4x4_multiply(st, sm, tm);
      matrix4x4_multiply(at, st, placement);
      IGO3DWidget::RenderChildWidget(child, at, world, render_flags, params);
    }
    return;
  }
  if (child != nullptr && child == node_widget) {
    for (int32_t i = 0; i < GetRootCount(page); ++i) {
      UpgradeTreeNode* root = GetRoot(page, i);
      if (root == nullptr) continue;
      ConfigureNodeWidget(root);
      draw_node_at(root->x, root->y, placement, world, render_flags, params);
      if (i != root_index) continue;
      // Only the selected root's tree is drawn beyond the root column, one
      // level after another as the numbering runs.
      const int32_t last = root->GetMaxOrder();
      // Starts at 1 because order 0 is the root, already drawn above. A number without a node,
      // left by a shared child, is skipped.
      for (int32_t k = 1; k <= last; ++k) {
        UpgradeTreeNode* n = root->FindByOrder(k);
        if (n == nullptr) continue;
        ConfigureNodeWidget(n);
        draw_node_at(n->x, n->y, placement, world, render_flags, params);
      }
    }
    return;
  }
  IGO3DWidget::RenderChildWidget(child, placement, world, render_flags, params);
}
