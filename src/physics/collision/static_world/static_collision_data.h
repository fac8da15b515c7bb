#pragma once
// The two collision resources of a district pack, checked and fixed up in
// place when the district binds: its static collision root (type 74, the
// quantised tree of its static leaves) and its lego map (type 75). Each is
// the root object of a mashed resource (48 and 80 bytes) that the pack
// loader has placed; its parts follow it in the resource, every reference
// an offset from the root object. The fix-up checks every part against the
// bytes from the root to the resource's end, and that no two parts overlap
// (the walks write visit stamps into leaves), then turns the offsets into
// addresses. Damaged data is refused with a message and left untouched; the
// district then has no such resource.
//
// Type 74, words of the root:
//   0  the resource's name hash (not read)
//   4  0 in the pack; the fix-up writes the root's address here
//   8  offset of the subdivision_tree_header (0: no static geometry)
// and in the header: root, node base and leaf base as offsets from the root
// object; leaf depth 0 to 16; the node array's offset (68) and its size in
// bytes (64, the tree size word). Nodes are 16-byte aligned and lie in the
// node array, each reached from the root once; leaves are box leaves (kinds
// 4 to 9) or other leaf records of at least 32 bytes.
//
// Type 75, a lego_map_root_node: header word 0 the name hash, word 1 as word
// 4 of type 74; extra block and lego array as offsets from the root (each
// 8-aligned, apart); the extra block starts with a proximity map (N a power
// of two up to 32) followed by its cell table and then its cells, static lego
// lists (kind 11) of ids below S + L. The render object words of sphere
// legos are cleared: the binding resolves them.

#include <cstdint>

#include "physics/collision/entities/proximity/proximity_map.h"
#include "physics/collision/subdivision/subdivision_tree.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "resources/packs/pack_format.h"

struct static_colgeom_root {
  uint32_t reserved;
  uint32_t fixed_at;  // the root's address once fixed up
  uint32_t tree;      // address of the tree header, or 0
};
static_assert(sizeof(static_colgeom_root) == 12);

inline constexpr int32_t static_tree_max_leaf_depth = 16;

// The bytes of a loaded resource from its root object to its end (0 when the
// entry holds no object inside its data).
inline uint32_t collision_resource_bytes(const resource_entry& entry) {
  const uint8_t* object = entry.get_data();
  if (object == nullptr || object < entry.data || object > entry.data + entry.size) return 0;
  return entry.size - static_cast<uint32_t>(object - entry.data);
}

// A quantised tree lying in a block of `size` bytes, checked as the fix-up
// checks a district's: h is the header (stored at header_at) with root, node
// base and leaf base as offsets in the block; the first `reserved` bytes
// belong to the block's own record. With a leaf check, leaf references are
// numbers it accepts or refuses instead of box leaves in the block.
struct subdivision_tree_leaf_check {
  bool (*accepts)(const void* context, uint64_t reference);
  const void* context;
};
bool subdivision_tree_check(const uint8_t* block, uint32_t size, uint32_t header_at, const subdivision_tree_header& h,
                            uint32_t reserved, const subdivision_tree_leaf_check* leaf_check, const char*& why);

// Checks the root and what it leads to within `size` bytes and fixes them
// up; true when it may be walked (a root fixed up before is left as it is).
// False, reported and unchanged for damaged data.
bool static_colgeom_root_fix_up(void* root, uint32_t size);
// The tree of a fixed-up root, or null.
const subdivision_tree_header* static_colgeom_root_tree(const void* root);

bool lego_map_fix_up(void* root, uint32_t size);
// The proximity map of a fixed-up lego map, or null.
const proximity_map* lego_map_proximity_map(const lego_map_root_node* map);
