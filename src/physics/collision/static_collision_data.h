#pragma once
// The two collision resources of a district pack, checked and fixed up in
// place when the district binds: its static collision root (type 74, the
// quantised tree of its static leaves) and its lego map (type 75). In the
// pack every reference is an offset from the start of the resource; the
// fix-up turns them into addresses once everything they lead to has been
// checked against the resource's size. Damaged data is refused with a
// message and left untouched, and the district then has no such resource.
//
// Type 74, little-endian words from the start:
//   0  reserved (0)
//   4  0 in the pack; the fix-up writes the block's address here
//   8  offset of the subdivision_tree_header (0: no static geometry)
// and in the header: root, node base and leaf base as offsets from the
// block; leaf depth 0 to 16. Nodes are 16-byte aligned in the block; leaves
// are box leaves (kinds 4 to 9) or other leaf records of at least 32 bytes.
//
// Type 75, a lego_map_root_node then its parts: header word 0 reserved (0),
// word 1 as word 4 of type 74; extra block and lego array as offsets from
// the block (each 8-aligned); the extra block starts with a proximity map
// (N a power of two up to 32) whose cells are static lego lists (kind 11)
// of ids below S + L. The render object words of sphere legos are cleared:
// the binding resolves them.

#include <cstdint>

#include "physics/collision/proximity_map.h"
#include "physics/collision/subdivision_tree.h"
#include "physics/collision/subdivision_walk.h"

struct static_colgeom_root {
  uint32_t reserved;
  uint32_t fixed_at;  // the block's address once fixed up
  uint32_t tree;      // address of the tree header, or 0
};
static_assert(sizeof(static_colgeom_root) == 12);

inline constexpr int32_t static_tree_max_leaf_depth = 16;

// Checks the block and fixes it up; true when it may be walked (a block
// fixed up before is left as it is). False, reported and unchanged for
// damaged data.
bool static_colgeom_root_fix_up(void* data, uint32_t size);
// The tree of a fixed-up root, or null.
const subdivision_tree_header* static_colgeom_root_tree(const void* root);

bool lego_map_fix_up(void* data, uint32_t size);
// The proximity map of a fixed-up lego map, or null.
const proximity_map* lego_map_proximity_map(const lego_map_root_node* map);
