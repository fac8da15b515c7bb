/*
 * Keeps item numbers with their boxes in a heap-allocated list and answers queries by scanning it
 * in insertion order. The first call that sets bounds creates the list; until then inserts are
 * dropped and searches find nothing. The bounds are only stored and handed back, so a box outside
 * them is still filed and found.
 */
#include "render/lights/subdivision_tree.h"

#include <vector>

struct subdivision_tree_storage {
  vector3d min;
  vector3d max;
  struct entry {
    uint32_t item;
    subdivision_box box;
  };
  std::vector<entry> entries;
};

void subdivision_tree_set_bounds(subdivision_tree* tree, const vector3d& min, const vector3d& max) {
  // Setting bounds again keeps the entries already filed.
  if (tree->storage == nullptr) tree->storage = new subdivision_tree_storage();
  tree->storage->min = min;
  tree->storage->max = max;
}

void subdivision_tree_get_bounds(const subdivision_tree* tree, vector3d& min, vector3d& max) {
  if (tree->storage == nullptr) {
    min = max = vector3d(0, 0, 0);
    return;
  }
  min = tree->storage->min;
  max = tree->storage->max;
}

void subdivision_tree_insert_box(subdivision_tree* tree, uint32_t item, const subdivision_box& box) {
  if (tree->storage == nullptr) return;
  // Duplicates are not checked: an item filed twice is visited once per overlapping box, while
  // subdivision_tree_item_box returns the first one.
  tree->storage->entries.push_back({item, box});
  ++tree->item_count;
}

void subdivision_visit_sphere_box(const subdivision_tree* tree, const vector3d& centre, float radius,
                                  subdivision_item_visitor& visitor, uint32_t) {
  if (tree == nullptr || tree->storage == nullptr) return;
  const float lo[3] = {centre.x - radius, centre.y - radius, centre.z - radius};
  const float hi[3] = {centre.x + radius, centre.y + radius, centre.z + radius};
  for (const auto& e : tree->storage->entries) {
    bool overlaps = true;
    // Touching counts as overlap: centre 5 with radius 2 spans 3 to 7, so a box starting at 7
    // passes that axis.
    for (int axis = 0; axis < 3 && overlaps; ++axis)
      overlaps = static_cast<float>(e.box.min[axis]) <= hi[axis] && static_cast<float>(e.box.max[axis]) >= lo[axis];
    if (overlaps) visitor.visit(e.item);
  }
}

bool subdivision_tree_item_box(const subdivision_tree* tree, uint32_t item, subdivision_box& out) {
  if (tree == nullptr || tree->storage == nullptr) return false;
  for (const auto& e : tree->storage->entries)
    if (e.item == item) {
      out = e.box;
      return true;
    }
  return false;
}

void subdivision_tree_release(subdivision_tree* tree) {
  delete tree->storage;
  tree->storage = nullptr;
  tree->item_count = 0;
}
