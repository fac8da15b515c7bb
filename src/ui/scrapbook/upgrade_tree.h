#pragma once
// The skills page's upgrade trees: a node per upgrade, each joined to its
// children by elbow-shaped lines. The nodes keep their children in the
// upgrades' display order; nodes marked for it hang straight under the root
// of their tree; the tree widget collects the lines of a laid-out tree as
// segments in layout units.
//
// TODO(ui): the tree widget's initialisation (one node per upgrade, the
// layout) and its drawing, with the skills page.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class UpgradeTreeNode {
 public:
  UpgradeTreeNode() = default;
  UpgradeTreeNode(const UpgradeTreeNode&) = delete;
  UpgradeTreeNode& operator=(const UpgradeTreeNode&) = delete;
  // The node owns its children.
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

  int32_t upgrade_index = -1;
  std::vector<UpgradeTreeNode*> parents;   // not owned
  std::vector<UpgradeTreeNode*> children;  // owned, in display order
  bool first_column = false;
  bool attach_to_root = false;
  float x = -1.0f;
  float y = -1.0f;
  mString name;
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

  IGO3DUpgradeTreeWidget();
  ~IGO3DUpgradeTreeWidget() override;

  // The node's and its whole subtree's lines, appended: to each child a
  // horizontal run to the midpoint, a horizontal run at the child's height
  // into the child, and, when the heights differ, the vertical between.
  void AddLinkSegments(const UpgradeTreeNode* node);

  std::vector<UpgradeTreeNode*> roots;  // owned
  std::vector<upgrade_link_segment> segments;
};
