#pragma once
// Geometry of one navmesh cell, shared by the cell queries, the corridor
// steering, the surface transitions, the cell search and the path request.
// Pure reads of loaded data: any thread, no state. Vertex k of a cell is the
// navmesh vertex its k-th index names; edge i runs from vertex i to vertex
// (i + 1) mod 3 and neighbour i lies across it. Single precision throughout.
//
// Distances called approximate are fast_vector_length's: the reciprocal of
// the one-step fast inverse square root. The cell search's edge costs use
// them, so routes depend on the approximation; keep it bit for bit.

#include <cstdint>
#include <cstring>

#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/math/vector3d.h"

// Search flags: 0x02 and 0x04 allow cells that are not floors.
inline constexpr uint32_t cell_search_allow_walls = 0x02;
inline constexpr uint32_t cell_search_allow_any = 0x04;

// ---- shared helpers ----

// The component on an axis (0 x, 1 y, anything else z), read and written.
inline float vector_axis_component(const vector3d& v, int32_t axis) {
  return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
inline void set_vector_axis_component(vector3d& v, int32_t axis, float value) {
  if (axis == 0)
    v.x = value;
  else if (axis == 1)
    v.y = value;
  else
    v.z = value;
}

// The one-step fast inverse square root: 0x5f3759df - (bits >> 1), then one
// Newton step. Inline, as the cell search calls it for every edge and
// estimate: out of line, its float result would travel through the x87
// stack on this target.
inline float fast_inverse_sqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, 4);
  return y * (1.5f - 0.5f * x * y * y);
}
// 1 / y with y the fast inverse square root of |v|^2. A zero vector gives a
// tiny positive value.
inline float fast_vector_length(const vector3d& v) { return 1.0f / fast_inverse_sqrt(vector3d_length_squared(v)); }
// Normal axis and the two plane axes (0 x, 1 y, 2 z) by the stored code:
// 1, 2 -> (0, 1, 2); 4, 8 -> (1, 0, 2); anything else -> (2, 0, 1).
void cell_plane_axes(const navmesh_cell* cell, int32_t* normal_axis, int32_t* axis_u, int32_t* axis_v);
// 0 for +-x, 1 for +-y, 2 for +-z, 1 for anything else; bit 0x40 ignored.
int32_t cell_axis_index(uint8_t orientation);
// Where a walker going from `from` through `via` to `to` should cross the
// portal a-b, kept `clearance` from its ends; its midpoint when it is
// shorter than 2 clearance.
vector3d& portal_crossing_point(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& from,
                                const vector3d& via, const vector3d& to, float clearance);
// The crossing of 2D segments a-b and c-d as the integer line-intersection
// routine computes it: each coordinate carries its rounding term of half
// the denominator. False when they do not cross (parallel never cross).
bool segment_intersection_2d_rounded(const float a[2], const float b[2], const float c[2], const float d[2],
                                     float out[2]);

// ---- cell operations ----

bool cell_passable(const navmesh_cell* cell, uint32_t search_flags);
// a = vertex i, b = vertex (i + 1) mod 3, c (optional) = vertex (i + 2) mod 3.
void cell_edge_points(const navmesh_cell* cell, int32_t edge, vector3d* a, vector3d* b, vector3d* c);
// p, q: the ends of edge i each moved t of the way toward the apex.
void cell_lerp_edge_toward_apex(const navmesh_cell* cell, int32_t edge, vector3d* p, vector3d* q, float t);
// (V0 + V1 + V2) x 0.33333.
void cell_centroid(const navmesh_cell* cell, vector3d* out);
// A point drawn with two rand() draws; spread 1 covers the triangle, 0 gives
// the midpoint of edge 0.
void cell_random_point(const navmesh_cell* cell, vector3d* out, float spread);
// (V1 - V0) x (V2 - V0), not normalised, turned toward the side the code names.
void cell_plane_normal(const navmesh_cell* cell, vector3d* out);
// The axis of the code (masked when ignore_slope), or the unit plane normal.
void cell_surface_normal(const navmesh_cell* cell, vector3d* out, bool ignore_slope);
// cell_surface_normal without ignoring the slope, as four floats with w = 0.
void cell_axis_normal(const navmesh_cell* cell, float out[4]);
// The edge toward the neighbour (nearest midpoint to p among edges longer
// than min_length_sq; p = origin takes the first), or -1.
int32_t cell_edge_to_neighbor(const navmesh_cell* cell, const navmesh_cell* neighbour, const vector3d& p,
                              float min_length_sq);
// Whether the infinite line through origin along direction crosses the triangle.
bool cell_line_crosses(const navmesh_cell* cell, const vector3d& origin, const vector3d& direction);
// The point of the three edges nearest to the point.
void cell_closest_edge_point(const navmesh_cell* cell, vector3d* out, const vector3d& point);
// The offset from the point back onto the cell in its plane axes, or (0, 0, 0)
// when the point lies over the cell.
void cell_boundary_offset(const navmesh_cell* cell, vector3d* out, const vector3d& point);
// Where segment a-b leaves the cell in its plane axes; false when it crosses
// no edge (outputs untouched).
bool cell_segment_exit(const navmesh_cell* cell, const vector3d& a, const vector3d& b, vector3d* boundary_point,
                       vector3d* vertex);
// For a floor cell with an open edge: the squared distance from the point to
// the last open edge's midpoint, and that edge; else -1.
float cell_open_edge_distance(const navmesh_cell* cell, const vector3d& point, int32_t* edge);
// 0 when a is b, else the approximate centroid distance.
float cell_centroid_distance(const navmesh_cell* a, const navmesh_cell* b);
void cell_portal_midpoint(const navmesh_cell* cell, vector3d* out, const navmesh_cell* neighbour);
void cell_portal_crossing(const navmesh_cell* cell, vector3d* out, const navmesh_cell* neighbour,
                          const vector3d& from, const vector3d& via, const vector3d& to, float clearance);
// Approximate distance between the portals of m toward prev and toward next
// (0 when next is m).
float cell_portal_cost(const navmesh_cell* m, const navmesh_cell* prev, const navmesh_cell* next);
// Approximate distance from the portal of m toward prev to next's centroid
// (0 when next is m).
float cell_portal_to_centre_cost(const navmesh_cell* m, const navmesh_cell* prev, const navmesh_cell* next);
// Smallest plus second-smallest vertex distance over the nine pairs; i, j
// the vertices of a of those two pairs.
float cell_vertex_match(const navmesh_cell* a, const navmesh_cell* b, int32_t* i, int32_t* j);
