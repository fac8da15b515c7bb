#pragma once
// The entries and nodes of the dynamic box R-trees (dynamic_rtree.h) and the
// operations on one node: boxes quantised to 16 bits in the tree's frame,
// minimums stored negated so that the union of two boxes is the field-wise
// maximum and an empty box is one compare.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

struct rtree_tree;

// -min x, max x, -min y, max y, -min z, max z, then the child: the child
// node's byte offset from the tree's node base, the item's value at the leaf
// level, or -1.
struct rtree_entry {
  int16_t box[6];
  uint32_t child;
};
static_assert(sizeof(rtree_entry) == 16);
static_assert(offsetof(rtree_entry, child) == 12);

inline constexpr int16_t rtree_empty_value = -32767;  // 0x8001 in every box field of an empty entry
inline constexpr uint32_t rtree_no_child = 0xFFFFFFFFu;
inline constexpr float rtree_quantum_limit = 32766.0f;
inline constexpr uint32_t rtree_node_entries = 8;

struct alignas(128) rtree_node {
  rtree_entry entry[rtree_node_entries];
};
static_assert(sizeof(rtree_node) == 128);

// Used entries come first: the first whose max x is empty ends them.
inline bool rtree_entry_used(const rtree_entry& e) { return e.box[1] != rtree_empty_value; }
uint32_t rtree_node_used_count(const rtree_node* node);

void rtree_entry_make_empty(rtree_entry* entry);
// Fills the entry from the box [min, max] in the frame (origin, scale): the
// minimum side stores 1 - (p - o) s, the maximum side 1 + (p - o) s, each
// clamped to +-32766 and truncated toward zero, so every box is one unit
// wider than its points on each side.
void rtree_entry_set_box(rtree_entry* entry, const vector3d& min, const vector3d& max, uint32_t child,
                         const float origin[3], const float scale[3]);
void rtree_node_clear(rtree_node* node);
// target = the field-wise maximum of target and other (their union).
void rtree_box_expand(rtree_entry* target, const rtree_entry* other);
// The entry's box becomes the union of the used entries of its child node;
// its child value is kept.
void rtree_entry_refit(const rtree_tree* tree, rtree_entry* entry);
// Frees every node below `node` and, unless depth is 0 (the root level),
// the node itself, to the node pool.
void rtree_free_subtree(const rtree_tree* tree, rtree_node* node, int32_t depth);
// Distributes the eight entries of the full node and `added` over `full`
// and the cleared `second`, at least three in each, split along the axis and
// at the place where the two nodes' boxes overlap least (queries then seldom
// descend into both); the parent entries receive each node's box (their
// children are -1: the callers set them). `union_box` receives the union of
// all nine.
void rtree_node_split(rtree_node* full, const rtree_entry* added, rtree_node* second, rtree_entry* first_parent,
                      rtree_entry* second_parent, rtree_entry* union_box);
