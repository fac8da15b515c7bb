#pragma once
// Walks over the collision world's subdivision nodes that other areas make:
// the six traversal slots with their visit stamps, the quantised box tree of
// a region's static leaves, proximity maps (the region map and each region's
// lego map) walked under a ground polygon or a wedge, and the lego table that
// keeps a lego walk from visiting a lego twice.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/collision/static_world/region_lists.h"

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
// The visitors' stamp rule: false when the leaf already carries the slot's
// current stamp (seen in this walk), else stores it and answers true.
bool leaf_node_first_visit(void* leaf, uint32_t slot);
// Walks holding the slot now (tests).
uint32_t subdivision_slot_users(uint32_t slot);
// Sets the user and exclusive-user counts of the six slots, as walks on
// other threads would hold them (tests of the choice; no walk may run).
void subdivision_slots_set_counts(const uint32_t users[6], const uint32_t exclusive_users[6]);
// Returns once every walk begun before the call has ended (each slot's lock
// is taken and given back in turn; a walk holds its slot's lock throughout).
void subdivision_walks_drain();

// ---- pre-selection of active regions (static_collision_world.h) ----

// Up to 15 regions and their count; the caller sets the count to 0.
struct region_hit_list {
  static constexpr int32_t capacity = 15;
  void* regions[capacity];
  int32_t count;
};

// Appends each region of the active region table whose bounds overlap the
// sphere's box (faces count), in table order.
void subdivision_traverse_sphere(const vector3d& centre, float radius, region_hit_list& out);
void subdivision_visit_sphere(const vector3d& centre, float radius, region_hit_list& out);
// Each active region whose bounds meet the segment's box grown by the
// margin, in table order. The local segment queries pass 20 on every axis.
void subdivision_visit_segment(const vector3d& p0, const vector3d& p1, region_hit_list& out, const vector3d& margin);

// ---- one node ----

// visit_all of any node of the collision world: lists visit their entries
// (region lists through the bounds given, or the process-wide table when
// null, and only for region visitors), maps their cells, a leaf is handed
// to the visitor itself; kinds 0 and 13 stop (3).
uint32_t subdivision_node_visit_all(const void* node, subdivision_visitor& visitor,
                                    const region_bounds_record* bounds = nullptr);

// ---- the quantised box tree of static leaves ----

// The 72-byte header of an eight-way quantised tree (subdivision_tree.h; a
// district's is static_colgeom_root_tree, static_collision_data.h); leaves
// are handed to visitors as node addresses (leaf base + reference).
struct subdivision_tree_header;

// Calls visit(leaf) for every leaf entry whose box overlaps [min, max]
// (corners in any order; bounds inclusive in the tree's quantised units),
// breadth first; the answers are not read.
void subdivision_query_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor);
// The leaves of the box walk of the segment's bounding box whose boxes the
// segment itself passes through (boxes grown by two quanta, so a leaf with
// a hit on the segment is never left out), in the box walk's order.
void subdivision_query_segment(const vector3d& p0, const vector3d& p1, const subdivision_tree_header* tree,
                               subdivision_visitor& visitor);
// The box walk with the caller's filter value (passed on to visitors that
// read it; 0xCBADF00D from the point and box forms).
void subdivision_visit_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor, uint32_t filter);
// The leaves of the tree whose centre lies inside the wedge and within
// `length` of its apex in x-z (found by a box query of the wedge's bounds).
void subdivision_visit_wedge(const subdivision_tree_header* tree, const ground_wedge& wedge, float length,
                             subdivision_visitor& visitor);

// ---- proximity maps ----

// A proximity map node (kind 1): proximity_map.h. A lego map's is
// lego_map_proximity_map (static_collision_data.h).
struct proximity_map;

// Every cell the polygon covers gets visit_all with the visitor; nothing for
// an empty polygon.
void proximity_map_visit_polygon(const proximity_map* map, const ground_polygon& polygon,
                                 subdivision_visitor& visitor);
void proximity_map_visit_wedge(const proximity_map* map, const ground_wedge& wedge, float distance,
                               subdivision_visitor& visitor);
// The walk over a tree node of the collision world under a polygon: a
// proximity map (visit_all of each covered cell), or the region map
// (region_grid: the regions of each covered cell, once each, for a region
// visitor holding its visited-region set; other visitors get nothing);
// nothing for other kinds.
void subdivision_visit_polygon(const void* tree, const ground_polygon& polygon, subdivision_visitor& visitor);
void region_grid_visit_polygon(const region_grid* grid, const ground_polygon& polygon, region_list_visitor& visitor);

// ---- legos ----

// The lego table of one lego-map walk: lego i at base + 32 i below the small
// count, else at base + 32 S + 144 (i - S); a visited bit per lego, cleared
// here. Returns the number of 64-bit words of the bit set; 0 (no table: the
// walk hands on nothing) for a count whose bit set would not fit the 64 KB
// the marks are carved from.
uint32_t lego_table_set(uint32_t total, uint32_t small_count, const void* base);
void lego_table_release();
// The record of lego i in the table set last (null beyond its total or
// without a table).
void* lego_table_record(uint32_t index);
// A static lego list (kind 11: count at 1, u32 ids from 4): each lego not yet
// marked in the table is marked and handed to the visitor, whose answers are
// not read. Always 0; nothing without a table.
uint32_t static_lego_list_visit(const uint8_t* node, subdivision_visitor& visitor);

inline constexpr uint8_t lego_list_kind = 11;
inline constexpr uint8_t lego_kind_sphere = 10;
inline constexpr uint8_t lego_kind_box = 14;
inline constexpr uint32_t lego_small_bytes = 32;
inline constexpr uint32_t lego_large_bytes = 144;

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
