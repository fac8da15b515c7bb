#include "ui/scrapbook/upgrade_tree.h"

#include <algorithm>

#include "world/peds/upgrades/upgrade_manager.h"

int32_t upgrade_tree_display_order(int32_t upgrade_index) {
  return g_upgrade_manager != nullptr ? g_upgrade_manager->get_display_order(upgrade_index) : -1;
}

UpgradeTreeNode::~UpgradeTreeNode() {
  for (UpgradeTreeNode* c : children) delete c;
}

void UpgradeTreeNode::AddChild(UpgradeTreeNode* child) {
  if (child == nullptr) return;
  if (std::find(children.begin(), children.end(), child) != children.end()) return;
  const int32_t order = upgrade_tree_display_order(child->upgrade_index);
  if (order != -1) {
    for (auto it = children.begin(); it != children.end(); ++it) {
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

IGO3DUpgradeTreeWidget::IGO3DUpgradeTreeWidget() : IGO3DWidget(0) {}

IGO3DUpgradeTreeWidget::~IGO3DUpgradeTreeWidget() {
  for (UpgradeTreeNode* r : roots) delete r;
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
    const float mid = static_cast<float>(double(sx) + (double(cx) - double(sx)) * 0.5);
    segments.push_back({sx, y0, mid, y0});
    segments.push_back({mid, cy, cx, cy});
    if (cy != y0) segments.push_back({mid, y0, mid, cy});
  }
  for (const UpgradeTreeNode* c : node->children) AddLinkSegments(c);
}
