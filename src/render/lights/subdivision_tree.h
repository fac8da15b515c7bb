#pragma once
// A spatial index of items (small integers) by integer box, as the light
// grids use it: bounds are set once, boxes inserted, and a sphere's box
// queried.
//
// TODO(render): the node layout of the lights' own tree is not known; the collision code's
// subdivision tree (physics/collision/subdivision) is built from pack data
// only and takes no inserts, so this one keeps the boxes in a flat list,
// which the 255 lights of a frame allow.

#include <cstdint>

#include "core/math/vector3d.h"

struct subdivision_tree_storage;

// The two-word tree object.
struct subdivision_tree {
  subdivision_tree_storage* storage;  // null until the bounds are set
  uint32_t item_count;
};
static_assert(sizeof(subdivision_tree) == 8);

struct subdivision_box {
  int32_t min[3];
  int32_t max[3];
};

// Visits the items a query finds.
class subdivision_item_visitor {
 public:
  virtual void visit(uint32_t item) = 0;

 protected:
  ~subdivision_item_visitor() = default;
};

void subdivision_tree_set_bounds(subdivision_tree* tree, const vector3d& min, const vector3d& max);
// The bounds set (zero without storage).
void subdivision_tree_get_bounds(const subdivision_tree* tree, vector3d& min, vector3d& max);
// Files the item under the box (needs the bounds set first; ignored
// otherwise).
void subdivision_tree_insert_box(subdivision_tree* tree, uint32_t item, const subdivision_box& box);
// Calls visit once for every item whose box overlaps the box around the
// centre of half-size radius. The tag names the query for the walk's marks.
void subdivision_visit_sphere_box(const subdivision_tree* tree, const vector3d& centre, float radius,
                                  subdivision_item_visitor& visitor, uint32_t tag);
// The box an item was filed under; false when it was not.
bool subdivision_tree_item_box(const subdivision_tree* tree, uint32_t item, subdivision_box& out);
// Frees what the tree holds; the two words become 0.
void subdivision_tree_release(subdivision_tree* tree);
