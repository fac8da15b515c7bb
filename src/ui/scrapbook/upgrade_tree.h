#pragma once
// The skills page's upgrade trees: a node per upgrade, each joined to its
// children by elbow-shaped lines. The nodes keep their children in the
// upgrades' display order; nodes marked for it hang straight under the root
// of their tree; the tree widget collects the lines of a laid-out tree as
// segments in layout units.
//
// The widget's Init builds the forest from the upgrade store: six category
// roots per suit page, a node per upgrade (one per suit for an upgrade of
// both suits) under every upgrade it requires within its suit, or under its
// category root when it requires none; then numbers the trees level by
// level and lays them out in rows and columns.
//
// TODO(ui): the drawing of the nodes and the connectors, the node widget and
// the cursor moves, with the skills page.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class UpgradeTreeNode {
 public:
  UpgradeTreeNode() = default;
  UpgradeTreeNode(const UpgradeTreeNode&) = delete;
  UpgradeTreeNode& operator=(const UpgradeTreeNode&) = delete;
  // The node owns its children unless `owns_children` is cleared (the tree
  // widget's nodes, which several parents may list, belong to the widget).
  virtual ~UpgradeTreeNode();

  // A null child or one already there: nothing. Else before the first child
  // whose upgrade comes later in the display order; at the end for a child
  // without an order or when none comes later.
  void AddChild(UpgradeTreeNode* child);
  // A null parent or one already there: nothing; else appended.
  void AddParent(UpgradeTreeNode* parent);
  // The child leaves the list (not deleted); nothing when it is not there.
  void RemoveChild(UpgradeTreeNode* child);
  // Every marked node below this one (not the root itself) moves straight
  // under `root`, its mark cleared.
  void AttachMarkedToRoot(UpgradeTreeNode* root);

  // ---- numbering and layout (null children are skipped) ----
  // depth := d, d + 1 on the children and so on down.
  void SetDepth(int32_t d);
  int32_t GetMaxDepth() const;
  // The nodes of depth `level` take the next numbers, in pre-order.
  int32_t NumberLevel(int32_t level, int32_t counter);
  int32_t GetMaxOrder() const;
  // This node or the first below it, depth first, whose order is n.
  UpgradeTreeNode* FindByOrder(int32_t n);
  // 1 for a leaf, else the children's spans each rounded up to odd.
  int32_t GetSpan() const;
  // 1 for a leaf, else the children's spans added as they are.
  int32_t GetHeight() const;
  // The first child shares the node's row, each further child starts where
  // the previous one's rows end, one column to the right; a node reached
  // again keeps its right-most column and takes its last row. Answers the
  // node's height.
  int32_t Layout(int32_t row, int32_t column);
  // Layout units from rows and columns, about the origin (x0, y0).
  void SetPosition(float x0, float y0);
  // The root numbering: depths from 0, then the levels in turn.
  void NumberTree();

  int32_t upgrade_index = -1;
  std::vector<UpgradeTreeNode*> parents;   // not owned
  std::vector<UpgradeTreeNode*> children;  // owned, in display order
  bool first_column = false;
  bool attach_to_root = false;
  float x = -1.0f;
  float y = -1.0f;
  mString name;  // a category root's caption
  int32_t depth = -1;
  int32_t order = -1;
  int32_t row = -1;
  int32_t column = -1;
  int32_t first_row = 0, last_row = 0;
  int32_t first_col = 0, last_col = 0;
  int32_t suit = 0;  // 0 red, 1 black, 2 both
  bool owns_children = true;

  static constexpr float column_pitch = 33.0f;
  static constexpr float first_column_offset = 15.0f;
  static constexpr float upgrade_row_pitch = 14.7f;
  static constexpr float root_row_pitch = 19.5f;
};

// The display order of an upgrade (the upgrade store's), -1 without a store
// or for an index outside it.
int32_t upgrade_tree_display_order(int32_t upgrade_index);

// A line of the tree in layout units.
struct upgrade_link_segment {
  float x1, y1, x2, y2;
};

class IGO3DUpgradeTreeWidget : public IGO3DWidget {
 public:
  // Lines leave a node at x + 10 (x - 7.5 in the first column) and reach a
  // child at its x - 10.
  static constexpr float node_half_width = 10.0f;
  static constexpr float first_column_start = -7.5f;

  static constexpr int32_t category_count = 6;
  static constexpr int32_t root_window = 7;

  // The twelve category roots, captioned and of their suits.
  IGO3DUpgradeTreeWidget();
  ~IGO3DUpgradeTreeWidget() override;

  // Builds the forest once the upgrade store is loaded; nothing before.
  void Init() override;
  int32_t GetRootCount(int32_t for_page) const { return for_page == 0 || for_page == 1 ? category_count : 0; }
  UpgradeTreeNode* GetRoot(int32_t for_page, int32_t index) const;
  // The roots' rows from the scroll window, then every node's position
  // about the widget's own.
  void UpdatePositions();
  // The selected root's lines on a suit page; none elsewhere.
  void RebuildConnectors();

  // The node's and its whole subtree's lines, appended: to each child a
  // horizontal run to the midpoint, a horizontal run at the child's height
  // into the child, and, when the heights differ, the vertical between.
  void AddLinkSegments(const UpgradeTreeNode* node);

  std::vector<UpgradeTreeNode*> roots;  // owned, beside the category roots
  std::vector<upgrade_link_segment> segments;
  UpgradeTreeNode* red_roots[category_count] = {};    // owned
  UpgradeTreeNode* black_roots[category_count] = {};  // owned
  std::vector<UpgradeTreeNode*> upgrade_nodes;        // owned, every node Init made
  int32_t page = -1;
  int32_t scroll_offset = 0;
  int32_t root_index = -1;
  bool built = false;

 private:
  void link_node(UpgradeTreeNode* node, const std::vector<UpgradeTreeNode*>& by_index,
                 const std::vector<UpgradeTreeNode*>& both_suits);
};
