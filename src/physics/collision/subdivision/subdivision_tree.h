#pragma once
// The quantised eight-way tree over a region's static leaves. Child boxes are
// 16-bit integers in the tree's own frame (q = (world - origin) x scale), the
// minimum stored negated so that one packed greater-than over eight lanes
// tests both sides of all three axes of a child at once.
//
// Addresses in the header (root, node base, leaf base) are 32-bit: a pack's
// offsets become them when the pack is fixed up in place.

#include <cstdint>

#include "core/math/vector4.h"
#include "physics/collision/subdivision/subdivision_walk.h"

struct subdivision_tree_header {
  float origin[4];              // x, y, z; the fourth lane is not read
  float scale[4];
  float half_extent[4];         // of the quantised frame; not read by the query
  uint32_t root;                // address of the root node
  uint32_t node_base;           // an interior child's reference is an offset from it
  uint32_t leaf_base;           // a leaf child's reference plus this is the leaf's address
  int32_t leaf_depth;           // the children of nodes at this depth are leaves
  int32_t tree_size;            // 0: no tree
  uint32_t node_array_offset;   // of the node array from the start of the enclosing block
};
static_assert(sizeof(subdivision_tree_header) == 72);

struct subdivision_tree_child {
  int16_t bounds[6];  // -min x, max x, -min y, max y, -min z, max z
  uint32_t reference;
};
static_assert(sizeof(subdivision_tree_child) == 16);

struct alignas(16) subdivision_tree_node {
  subdivision_tree_child child[8];
};
static_assert(sizeof(subdivision_tree_node) == 128);

inline constexpr int16_t subdivision_tree_empty_child = -32768;  // every lane: overlaps nothing
inline constexpr float subdivision_tree_quantum_limit = 32766.0f;
inline constexpr uint32_t subdivision_tree_ring_entries = 800;
inline constexpr uint32_t subdivision_tree_leaf_entries = 5500;

// The frame of a tree over the box from corner a to corner b: origin the
// middle, half extents (b - a) / 2 plus a margin of 20 on x, y and z (the
// fourth lane without), scale 32767 / half extent (fourth lane 0); root,
// node base, leaf base and leaf depth are cleared.
void subdivision_tree_header_init(subdivision_tree_header* header, const vector4& a, const vector4& b);
