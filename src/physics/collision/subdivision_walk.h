#pragma once
// Walks over the collision world's subdivision nodes that other areas make:
// the six traversal slots with their visit stamps, the quantised box tree of
// a region's static leaves, proximity maps (the region map and each region's
// lego map) walked under a ground polygon or a wedge, and the lego table that
// keeps a lego walk from visiting a lego twice.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/ground_polygon.h"
#include "physics/collision/region_lists.h"

// ---- traversal slots ----

inline constexpr uint32_t subdivision_slot_count = 6;

// Takes a slot for the calling walk (exclusive walks are serialised among
// themselves) and advances its stamp; the walk passes the slot to its leaf
// visitors and ends with subdivision_visit_end.
uint32_t subdivision_visit_begin(bool exclusive);
void subdivision_visit_end(uint32_t slot, bool exclusive);
// The slot's current stamp (1 to 65535 after its first walk).
uint16_t subdivision_slot_stamp(uint32_t slot);
// A leaf's stamp for the slot (offset 4 + 2 x slot of the leaf node).
inline uint16_t* leaf_node_stamp(void* leaf, uint32_t slot) {
  return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(leaf) + 4 + 2 * slot);
}

// ---- the quantised box tree of static leaves ----

// The 72-byte header of an eight-way quantised tree (see the .cpp); leaves
// are handed to visitors as node addresses (leaf base + reference).
struct subdivision_tree_header;

// Calls visit(leaf) once for every leaf whose box overlaps [min, max].
void subdivision_query_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor);
// The box walk with the caller's filter value (passed on to visitors that
// read it; 0xCBADF00D from the point and box forms).
void subdivision_visit_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor, uint32_t filter);
// The leaves of the tree that lie under the wedge out to `length`.
void subdivision_visit_wedge(const subdivision_tree_header* tree, const ground_wedge& wedge, float length,
                             subdivision_visitor& visitor);

// ---- proximity maps ----

// A proximity map node (kind 1), 96 bytes and the dynamic tail.
struct proximity_map;

// Every cell the polygon covers gets visit_all with the visitor; nothing for
// an empty polygon.
void proximity_map_visit_polygon(const proximity_map* map, const ground_polygon& polygon,
                                 subdivision_visitor& visitor);
void proximity_map_visit_wedge(const proximity_map* map, const ground_wedge& wedge, float distance,
                               subdivision_visitor& visitor);
// The walk over a tree node of the collision world under a polygon: a
// proximity map (its cells), or nothing for other kinds.
void subdivision_visit_polygon(const void* tree, const ground_polygon& polygon, subdivision_visitor& visitor);

// ---- legos ----

// The lego table of one lego-map walk: lego i at base + 32 i below the small
// count, else at base + 32 S + 144 (i - S); a visited bit per lego, cleared
// here. Returns the number of 64-bit words of the bit set.
uint32_t lego_table_set(uint32_t total, uint32_t small_count, const void* base);
void lego_table_release();

// A region's lego map record (its render data): the extra block (its
// proximity map of lego lists), the small and large counts and the lego
// array.
struct lego_map_root_node {
  uint32_t header[2];
  uint32_t extra_block;  // address of the proximity map
  uint32_t extra_size;
  uint32_t small_count;
  uint32_t large_count;
  uint32_t legos;        // address of the lego array
};
static_assert(sizeof(lego_map_root_node) == 28);
