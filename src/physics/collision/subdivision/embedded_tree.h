#pragma once
// A subdivision tree carried inside another mashed object (the environment
// box sets and the region audio box sets): a 48-byte record in the object,
// whose parts (tree header, node array, box leaves and the leaf array) lie
// in the data stream right after the object, 16-aligned, before anything
// else of the object is read. Offsets in the record and in the tree header
// count from the start of those parts; the fix-up checks them against the
// parts' byte size, as a district's static tree is checked, and turns them
// into addresses.
//
// Record words:
//   0  not read
//   4  0 in the file; the fix-up writes the record's address here
//   8  offset of the subdivision_tree_header (0: no tree)
//  12  byte size of the parts (0: none)
//  16  leaf count
//  20  offset of the leaf array: leaf count u32 offsets, one per box leaf,
//      in the order of the owner's boxes (leaf i belongs to box i)
//  24-47 not read
// The leaf array's leaves are box leaves (box_leaf.h); binding writes the
// owner's record into a leaf's user word (16), where the owners read it back.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/subdivision/subdivision_tree.h"
#include "physics/collision/subdivision/subdivision_walk.h"

struct mash_info;

struct embedded_subdivision_tree {
  uint32_t reserved;
  uint32_t fixed_at;     // the record's address once fixed up
  uint32_t tree;         // the tree header
  uint32_t parts_bytes;
  uint32_t leaf_count;
  uint32_t leaves;       // the leaf array
  uint32_t unused[6];
};
static_assert(sizeof(embedded_subdivision_tree) == 48);

// Takes the tree's parts from the data stream (the stream's own fault when
// they run past it), checks them and fixes them up. A damaged tree (counts
// or offsets past its parts, leaves that are no boxes or that overlap the
// tree) is reported under `owner_name` and the record cleared: the owner
// loads without a tree. The cursor ends after the parts either way.
void embedded_subdivision_tree_unmash(embedded_subdivision_tree& tree, mash_info& info, uint32_t section,
                                      const char* owner_name);
// After the load: every listed leaf's visit stamps and user word cleared
// (no owner is bound yet).
void embedded_subdivision_tree_post_load(embedded_subdivision_tree& tree);
// The record cleared, so nothing walks into the pack's bytes after they go.
void embedded_subdivision_tree_release(embedded_subdivision_tree& tree);

// The tree of a fixed-up record, or null (none, refused, released).
const subdivision_tree_header* embedded_subdivision_tree_header(const embedded_subdivision_tree& tree);
uint32_t subdivision_leaf_count(const embedded_subdivision_tree& tree);
// Entry index of the tree's leaf array; null past the count or without a
// fixed-up tree.
void* subdivision_leaf_at(const embedded_subdivision_tree& tree, uint32_t index);
// Pairs leaf i with its owner's record: the leaf's user word = owner_record.
// The leaf, or null when there is no leaf i.
void* subdivision_leaf_bind(const embedded_subdivision_tree& tree, uint32_t index, void* owner_record);

// Calls the visitor for the leaves filed in the cells that hold the point
// (the caller tests the point against each box itself). Nothing without a
// tree.
void environment_box_tree_query_point(const embedded_subdivision_tree& tree, const vector3d& point,
                                      subdivision_visitor& visitor);
