#pragma once
// The frame's occlusion state: the view it was built for, the occluder quads
// picked from the city's occluder boxes, the shadow tree merged from them and
// the coarse depth grid read by the sphere queries.
//
// Only the render-data job writes any of it, without a lock; everything else
// reads it only while no such job is in flight (after the world render has
// waited for the job). Storage is fixed and process-wide: nothing is
// allocated per frame, and a full store drops work (fewer occluders) rather
// than failing.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

inline constexpr int occlusion_grid_resolution = 16;
inline constexpr int occluder_quad_capacity = 300;
inline constexpr int occluder_plane_capacity = 1000;
inline constexpr int occluder_node_capacity = 2000;
// Leaf 1 is open space; its depths are far beyond any occluder.
inline constexpr int16_t occluder_open_leaf = 1;
inline constexpr float occluder_open_depth = 1000000.0f;
// A grid cell that hides nothing.
inline constexpr float occlusion_nothing_hidden = 1e30f;

// The view the state was built for. Planes are (nx, ny, nz, d) with their
// normals pointing into the view; a point p (w = 1) is inside when the
// four-component dot product is at least 0.
struct alignas(16) occlusion_view {
  vector4 planes[5];     // near, then the horizontal pair, then the vertical pair
  matrix4x4 camera;      // rows x, y, z (the view direction), position
  vector4 eye;           // the camera position, w 1
  vector4 depth_plane;   // camera z axis: the view depth of a point
  vector4 forward_plane; // near plane's normal through the eye
  vector4 axis_h;        // across the view, from the first side plane's side
  vector4 axis_w;        // up the view, from the third side plane's side
  float tan_h;           // tangents of the half view angles
  float tan_v;
  float half;            // half the grid resolution
  float scale_h;         // tangent to cell units
  float scale_v;
  float cell_w;          // a cell's size in tangent units
  float cell_h;
  float inverse_resolution;
  vector4 far_rect[4];   // the view's corners at view depth 1000
};

// One shadow tree node: a plane and two children. A child >= 0 is a node, a
// child < 0 stands for the leaf -child.
struct occluder_node {
  int16_t plane;
  int16_t front;
  int16_t back;
};
static_assert(sizeof(occluder_node) == 6);

// The binary space partition of the view seen from the eye: open space is
// leaf 1, leaf k >= 2 is the solid wedge behind the quad whose own plane is
// plane k. Plane 0 is never used and plane 1 is (0, 0, 0, 1).
struct alignas(16) occluder_tree {
  vector4 planes[occluder_plane_capacity];
  uint32_t plane_count;
  uint32_t node_count;
  int16_t root;
  occluder_node nodes[occluder_node_capacity];
  float leaf_min_depth[occluder_plane_capacity];
  float leaf_max_depth[occluder_plane_capacity];
  // Written by analyze_tree.
  float node_min_depth[occluder_node_capacity];
  float node_max_depth[occluder_node_capacity];
  int16_t node_height[occluder_node_capacity];
  int16_t node_collapse[occluder_node_capacity];  // 0, or the child value that replaces the node
};

// The quads offered this frame: four corners (w 1) each, their sort keys
// (the negated scores, so an ascending sort puts the best first) and the
// sort's two index buffers (its byte counts live on its stack).
struct alignas(16) occluder_quad_store {
  vector4 quads[occluder_quad_capacity][4];
  float keys[occluder_quad_capacity];
  uint32_t pending;
  uint32_t added;
  uint16_t indices[2][occluder_quad_capacity];
};

// Per cell (column * 16 + row) the view depth beyond which everything seen
// through the cell is hidden; occlusion_nothing_hidden when the occluders do
// not cover it.
struct occlusion_grid {
  float cells[occlusion_grid_resolution * occlusion_grid_resolution];
  int32_t resolution;
};

extern occlusion_view g_occlusion_view;
extern occluder_quad_store g_occluder_quads;
extern occluder_tree g_occluder_tree;
extern occlusion_grid g_occlusion_grid;

// The three set-up steps at the start of each frame's occluder build, called
// in this order.
void occlusion_context_reset();
void occlusion_view_setup(const matrix4x4& camera, const vector4& near_plane, const vector4& side1,
                          const vector4& side2, const vector4& side3, const vector4& side4);
void occlusion_frame_reset();

// A plane (or any four floats) against a point with its w.
inline float occlusion_dot(const vector4& plane, const vector4& point) {
  return plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w * point.w;
}

// The occluder quads the frame's job kept, for the frame's summary.
inline uint32_t occluder_quads_this_frame() { return g_occluder_quads.added; }
