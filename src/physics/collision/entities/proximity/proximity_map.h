#pragma once
// The walks of proximity maps (the node: proximity_map_node.h).

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/entities/proximity/proximity_map_node.h"
#include "physics/collision/subdivision/subdivision_walk.h"

// The index of the highest set bit of the 64-bit value high:low (0 for 0).
uint32_t bit_index_highest(uint32_t low, uint32_t high);

// Fills the derived fields from N and the box (the word goes to offset 4);
// the cell table offset is left as it is.
void proximity_map_setup(proximity_map* map, uint32_t word, uint32_t n, const vector3d& min, const vector3d& max);
// The cell of a point on one axis (0 x, 2 z): the offset from min clamped to
// [0.0001, limit], scaled by N / size and truncated; kept below N.
uint32_t proximity_map_cell(const proximity_map* map, uint32_t axis, float coordinate);
// The cell node (null for an empty cell).
const void* proximity_map_cell_node(const proximity_map* map, uint32_t ix, uint32_t iz);
// visit_all of every cell, rows in order; the first non-zero answer of a
// cell stops the walk. Always answers 0.
uint32_t proximity_map_visit_all(const proximity_map* map, subdivision_visitor& visitor);

// The cells a polygon or a wedge covers, as the walks rasterise them: bit ix
// of rows[iz] (tests and the debug views).
struct grid_cell_mask {
  uint32_t rows[proximity_map_walk_max_n];
};
void proximity_map_polygon_cells(const proximity_map* map, const ground_polygon& polygon, grid_cell_mask& out);
void proximity_map_wedge_cells(const proximity_map* map, const ground_wedge& wedge, float distance,
                               grid_cell_mask& out);

// ---- sphere, point and segment walks ----

// The cells of the rectangle touched by [c - (r + 0.01), c + (r + 0.01)] in x
// and z, column by column (x outer, z inner), each its sphere walk; the
// first non-zero answer is returned at once.
uint32_t proximity_map_visit_sphere(const proximity_map* map, const vector3d& centre, float radius,
                                    subdivision_visitor& visitor);
// The point's cell; an empty cell answers 0.
uint32_t proximity_map_visit_point(const proximity_map* map, const vector3d& point, subdivision_visitor& visitor);
// The cells along the segment in x-z (a column or a row in ascending order,
// else the grid walk from p0's cell); the first non-zero answer. A walk that
// needs more than 200 steps answers 0.
uint32_t proximity_map_visit_segment(const proximity_map* map, const vector3d& p0, const vector3d& p1,
                                     subdivision_visitor& visitor);
// Any node of the collision world by its kind: maps walk their cells, region
// lists test (sphere: bounds grown by the radius; point: bounds; segment:
// none), the other lists visit their entries, and a leaf goes to the visitor.
uint32_t subdivision_node_visit_sphere(const void* node, const vector3d& centre, float radius,
                                       subdivision_visitor& visitor);
uint32_t subdivision_node_visit_point(const void* node, const vector3d& point, subdivision_visitor& visitor);
uint32_t subdivision_node_visit_segment(const void* node, const vector3d& p0, const vector3d& p1,
                                        subdivision_visitor& visitor);
