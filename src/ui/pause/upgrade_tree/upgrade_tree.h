#pragma once
// The skills page's upgrade trees. Each suit page (red, black) has six
// category roots stacked in the left column; the upgrades of the selected
// category fan out to the right, each standing to the right of the upgrades
// it requires, joined to them by elbow-shaped lines.
//
// A node is a category root or one upgrade of one suit. An upgrade with
// several prerequisites has several parents, so the structure under a root
// is a directed acyclic graph that the walks treat as a tree (a node is
// visited once per path) where the result depends on it: the depth and the
// row are those of the last visit, the column the right-most, the level
// numbering counts every visit and the lines are drawn once per path. The
// walks whose result is the same however often a node is reached visit it
// once. The widget refuses a link that would close a
// cycle, and every walk stops a level past the upgrade count all the same,
// so a hand-made loop cannot run away with the stack.
//
// Every node belongs to the tree widget that made it (one list, each node
// destroyed once); the parent and child lists only refer to nodes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DUpgradeTreeNodeWidget;

class UpgradeTreeNode {
 public:
  UpgradeTreeNode() = default;
  UpgradeTreeNode(const UpgradeTreeNode&) = delete;
  UpgradeTreeNode& operator=(const UpgradeTreeNode&) = delete;
  virtual ~UpgradeTreeNode() = default;

  // The deepest a walk goes below the node it starts on: the upgrade count
  // plus one (a path through distinct upgrades is never longer), or 256
  // without an upgrade store.
  static int32_t walk_cap();

  // ---- links ----
  // A null child or one already there: nothing. Else before the first child
  // whose upgrade sorts after it (equal keys keep their insertion order); at
  // the end for a child without a sort key or when none sorts after it.
  void AddChild(UpgradeTreeNode* child);
  // A null parent or one already there: nothing; else appended.
  void AddParent(UpgradeTreeNode* parent);
  // The first entry equal to the child leaves the list (not deleted).
  void RemoveChild(UpgradeTreeNode* child);
  // Every node below this one (not the root itself) marked to be shown under
  // its category moves straight under `root`, its mark cleared. The child
  // lists are walked by index, so a node moved onto the root's list during
  // the walk is visited there too.
  void AttachMarkedToRoot(UpgradeTreeNode* root);
  int32_t GetChildCount() const { return static_cast<int32_t>(children.size()); }

  // ---- numbering and layout (null children are skipped) ----
  void SetDepth(int32_t d);
  int32_t GetMaxDepth() const;
  // The nodes of depth `level` take the next numbers, in pre-order.
  int32_t NumberLevel(int32_t level, int32_t counter);
  int32_t GetMaxOrder() const;
  // Null for n < 0; this node or the first below it, depth first, whose
  // order is n.
  UpgradeTreeNode* FindByOrder(int32_t n);
  // 1 for a leaf, else the children's spans each rounded up to odd.
  int32_t GetSpan() const;
  // 1 for a leaf, else the children's spans added as they are.
  int32_t GetHeight() const;
  // The first child shares the node's row, each further child starts where
  // the previous one's rows end, one column to the right; a node reached
  // through several parents keeps its right-most column and the row of its
  // last visit. Answers the node's height.
  int32_t Layout(int32_t row, int32_t column);
  // Layout units from rows and columns about the origin (x0, y0); the last
  // two are handed on unused.
  void SetPosition(float x0, float y0, float a = 0.0f, float b = 0.0f);
  // The node is this one or lies below it; false for null.
  bool Contains(const UpgradeTreeNode* node) const;
  void SetExpanded(bool on);
  // The root's numbering: depths from 0, then the levels in turn.
  void NumberTree();
  // One line per node in pre-order appended to `out`: depth tabs, the
  // name, depth and order, row and column, the row and column ranges. Null
  // composes nothing.
  void DumpLayout(std::string* out = nullptr) const;

  // ---- texts (empty for a category root) ----
  mString GetNameText() const;
  mString GetDescriptionText() const;
  mString GetInstructionText() const;
  // The cost as a whole number through global text 947; a free upgrade
  // gives global text 2498.
  mString GetCostText() const;
  // The preview video of the node's suit; empty while the upgrade is locked.
  mString GetVideoName() const;

  int32_t upgrade_index = -1;
  mString name;  // a category root's caption
  std::vector<UpgradeTreeNode*> parents;   // not owned
  std::vector<UpgradeTreeNode*> children;  // not owned, in display order
  int32_t depth = -1;
  int32_t order = -1;
  int32_t row = -1;
  int32_t column = -1;
  int32_t first_row = 0, last_row = 0;
  int32_t first_col = 0, last_col = 0;
  bool expanded = false;
  bool has_cursor = false;
  bool first_column = false;  // in the root column, set by SetPosition
  int32_t suit = 0;           // 0 red, 1 black
  bool attach_to_root = false;  // shown under its category
  float x = -1.0f;
  float y = -1.0f;

  static constexpr float column_pitch = 33.0f;
  static constexpr float first_column_offset = 15.0f;
  static constexpr float upgrade_row_pitch = 14.7f;
  static constexpr float root_row_pitch = 19.5f;

 private:
  void set_depth(int32_t d, int32_t left);
  // The greatest value of the field in the subtree.
  int32_t max_of(int32_t UpgradeTreeNode::*field, int32_t left) const;
  int32_t number_level(int32_t level, int32_t counter, int32_t left);
  UpgradeTreeNode* find_by_order(int32_t n, int32_t left);
  int32_t span(int32_t left) const;
  int32_t height(int32_t left) const;
  int32_t layout(int32_t r, int32_t c, int32_t left);
  void set_position(float x0, float y0, int32_t left);
  bool contains(const UpgradeTreeNode* node, int32_t left) const;
  void set_expanded(bool on, int32_t left);
  void attach_marked(UpgradeTreeNode* root, int32_t left);
  void dump(std::string* out, int32_t left) const;

  // The span worked out in the current asking (see span()).
  static uint32_t span_generation;
  mutable uint32_t span_stamp = 0;
  mutable int32_t span_memo = 0;
  // The walks whose result does not depend on how many paths reach a node
  // (the greatest depth or order, Contains, SetExpanded, SetPosition) look
  // at each node once per call: a node whose stamp is the current walk's
  // has been seen. Starts a walk and answers its stamp.
  static uint32_t begin_walk();
  static uint32_t walk_generation;
  mutable uint32_t walk_stamp = 0;
};

// A line of the tree in layout units.
struct upgrade_link_segment {
  float x1, y1, x2, y2;
};

class IGO3DUpgradeTreeWidget : public IGO3DWidget {
 public:
  // Lines leave a node at x + 10 (x - 7.5 in the root column) and reach a
  // child at its x - 10.
  static constexpr float node_half_width = 10.0f;
  static constexpr float first_column_start = -7.5f;
  static constexpr int32_t category_count = 6;
  static constexpr int32_t root_window = 7;
  static constexpr float move_cooldown_seconds = 0.2f;
  static constexpr float pulse_period = 0.75f;
  static constexpr float connector_scale = 0.1f;

  // The twelve category roots, captioned and of their suits; the connector
  // dot and the node widget.
  IGO3DUpgradeTreeWidget();
  ~IGO3DUpgradeTreeWidget() override;

  // Builds the forest once the upgrade store is loaded; nothing before.
  void Init() override;
  // Positions and lines when due, the move cooldown, the node widget, the
  // dot's scale, the shared pulse.
  void Update(float dt) override;
  // The base binding, then the connector dot and the node widget as
  // children, so the lines are drawn under the nodes.
  void BindAssets() override;
  // The dot once per straight segment, the node widget once per shown node.
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // ---- queries ----
  int32_t GetRootCount(int32_t for_page) const { return for_page == 0 || for_page == 1 ? category_count : 0; }
  UpgradeTreeNode* GetRoot(int32_t for_page, int32_t index) const;
  UpgradeTreeNode* GetSelectedRoot() const { return GetRoot(page, root_index); }
  int32_t GetSelectedRootRow() const;
  bool FindRootOf(const UpgradeTreeNode* node, int32_t& found_page, int32_t& found_index) const;
  UpgradeTreeNode* FindNodeAbove(const UpgradeTreeNode* node) const { return find_vertical(node, -1); }
  UpgradeTreeNode* FindNodeBelow(const UpgradeTreeNode* node) const { return find_vertical(node, 1); }
  // The first parent of the node's suit (or where either suit is 2).
  UpgradeTreeNode* FindParentOfSuit(const UpgradeTreeNode* node) const;
  // The first child of the cursor node of the given node's suit (or where
  // either suit is 2).
  UpgradeTreeNode* FindChildOfSuit(const UpgradeTreeNode* node) const;

  // ---- the cursor (each answers whether the cursor changed) ----
  bool SelectNode(UpgradeTreeNode* node);
  bool ChooseRoot(int32_t index);
  bool MoveUp() { return move_vertical(-1); }
  bool MoveDown() { return move_vertical(1); }
  bool MoveLeft();
  bool MoveRight();

  // The roots' rows from the scroll window, then every node's position
  // about the widget's own.
  void UpdatePositions();
  // The selected root's lines on a suit page; none elsewhere.
  void RebuildConnectors();
  // The node's and its whole subtree's lines, appended: to each child a
  // horizontal run to the midpoint, a horizontal run at the child's height
  // into the child, and, when the heights differ, the vertical between.
  void AddLinkSegments(const UpgradeTreeNode* node);
  // Loads the node widget with the node's look; a null node hides it.
  void ConfigureNodeWidget(const UpgradeTreeNode* node);
  // A node the widget owns from now on (the tests' hand-made trees).
  UpgradeTreeNode* NewNode();

  // Every node the widget made, the twelve roots first; each destroyed once.
  std::vector<UpgradeTreeNode*> nodes;
  UpgradeTreeNode* red_roots[category_count] = {};
  UpgradeTreeNode* black_roots[category_count] = {};
  IGO3DUpgradeTreeNodeWidget* node_widget = nullptr;  // owned
  int32_t page = -1;
  int32_t scroll_offset = 0;
  int32_t root_index = -1;
  bool built = false;
  UpgradeTreeNode* cursor = nullptr;
  bool move_cooldown = false;
  float cooldown_time = 0.0f;
  IGO3DWidget* connector_dot = nullptr;  // owned
  std::vector<upgrade_link_segment> segments;
  bool layout_dirty = false;
  // Links refused because they would have closed a cycle (counted for the
  // tests; each is reported as it happens).
  int32_t refused_links = 0;

  // The pulse the node widgets' pulsing parts read, one for the process.
  static float pulse_phase;

 private:
  void link_node(UpgradeTreeNode* node, const std::vector<UpgradeTreeNode*>& by_index,
                 const std::vector<UpgradeTreeNode*>& both_suits,
                 const std::vector<std::vector<int32_t>>& dependents);
  void link(UpgradeTreeNode* parent, UpgradeTreeNode* child);
  UpgradeTreeNode* find_vertical(const UpgradeTreeNode* node, int32_t step) const;
  bool move_vertical(int32_t step);
  void start_cooldown();
  void draw_node_at(float x, float y, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params);
};
