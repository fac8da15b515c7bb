/*
 * Turns the finished shadow tree into a depth per grid cell by pushing each cell's far rectangle
 * through it. Pieces that end in the open leaf add to an uncovered area, and pieces that end in
 * solid leaves raise the cell's depth. The view and the tree must be complete for the frame before
 * this runs; the callbacks only read the tree, and the walks share one scratch that is reset per
 * cell.
 */
#include "render/city/occlusion/occlusion_grid.h"

#include <cmath>

#include "render/city/occlusion/occluder_fragment.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_state.h"

namespace {

fragment_scratch cell_scratch;

vector4 add(const vector4& a, const vector4& b) { return vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
vector4 scaled(const vector4& a, float s) { return vector4(a.x * s, a.y * s, a.z * s, a.w * s); }

}  // namespace

bool occlusion_cell_depth(const vector4 (&p)[4], float* value) {
  const occlusion_view& view = g_occlusion_view;
  const occluder_tree& tree = g_occluder_tree;
  // The cross product of a rectangle's diagonal and one side has the length of its area. A cell of
  // 125 by 125 gives 15625, and so an allowance of 156.25.
  const float ax = p[2].x - p[0].x, ay = p[2].y - p[0].y, az = p[2].z - p[0].z;
  const float bx = p[1].x - p[0].x, by = p[1].y - p[0].y, bz = p[1].z - p[0].z;
  const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  // What may be left uncovered and still count as covered: a hundredth of
  // the cell.
  const float allowance = 0.01f * std::sqrt(cx * cx + cy * cy + cz * cz);
  // Stands for no solid leaf reached; the final test turns it into a cell that hides nothing.
  float depth = -1e30f;
  float uncovered = 0.0f;

  fragment_scratch& scratch = cell_scratch;
  scratch.reset();
  const fragment_bounds bounds = fragment_bounds_of(p);
  fragment start;
  if (!fragment_from_quad(scratch, p, bounds, start)) return false;

  const vector4& eye = view.eye;
  auto at_node = [](int16_t, const fragment&) { return walk_step::go_on; };
  auto at_leaf = [&](int16_t*, int16_t leaf, const fragment& f) {
    if (leaf == occluder_open_leaf) {
      float twice_area = 0.0f;
      // Starting from the last vertex closes the polygon, so the sum covers every edge. The sign
      // depends on the winding, hence the absolute value below.
      const vector4* previous = &scratch.vertex(f, f.count - 1);
      float px = occlusion_dot(view.axis_h, *previous), py = occlusion_dot(view.axis_w, *previous);
      for (uint32_t i = 0; i < f.count; ++i) {
        const vector4& v = scratch.vertex(f, i);
        const float x = occlusion_dot(view.axis_h, v), y = occlusion_dot(view.axis_w, v);
        twice_area += y * px - x * py;
        px = x;
        py = y;
      }
      uncovered += std::fabs(twice_area) * 0.5f;
      return walk_step::go_on;
    }
    // Where the rays from the eye through the fragment meet the occluder's
    // surface; never nearer than the occluder's own nearest point.
    const vector4& surface = tree.planes[leaf];
    // The ray from the eye through v meets the surface at the fraction eye_side / (normal_eye -
    // normal_v) of its length, and scaling v's depth by it gives the depth there. For a wall at
    // depth 30 and v at 1000 that is 1000 * 30 / 1000 = 30.
    const float eye_side = occlusion_dot(surface, eye);
    const float normal_eye = surface.x * eye.x + surface.y * eye.y + surface.z * eye.z;
    for (uint32_t i = 0; i < f.count; ++i) {
      const vector4& v = scratch.vertex(f, i);
      const float normal_v = surface.x * v.x + surface.y * v.y + surface.z * v.z;
      float t = occlusion_dot(view.forward_plane, v) * eye_side / (normal_eye - normal_v);
      if (t < tree.leaf_min_depth[leaf]) t = tree.leaf_min_depth[leaf];
      // The farthest hit wins, because the value promises that all beyond it is hidden across the
      // whole cell: occluders at 30 and 50 give 50.
      if (t > depth) depth = t;
    }
    return walk_step::go_on;
  };
  bool overflowed = false;
  // The walk takes a pointer to the link it starts from, so it gets a copy and not the tree's own
  // root.
  int16_t root = tree.root;
  fragment_walk(scratch, &root, start, bounds, false, false, overflowed, at_node, at_leaf);
  // A walk cut short may have missed uncovered pieces, so no value is written and the caller
  // decides.
  if (overflowed) return false;
  *value = (uncovered <= allowance && depth != -1e30f) ? depth : occlusion_nothing_hidden;
  return true;
}

void build_grid() {
  occlusion_marker_span span("build_grid");
  const occlusion_view& view = g_occlusion_view;
  const float step = view.inverse_resolution;
  const vector4& k0 = view.far_rect[0];
  // A zero last component keeps the corners' own last component unchanged when steps are added.
  const vector4 h = scaled(vector4(view.far_rect[1].x - k0.x, view.far_rect[1].y - k0.y, view.far_rect[1].z - k0.z, 0.0f), step);
  const vector4 v = scaled(vector4(view.far_rect[2].x - view.far_rect[1].x, view.far_rect[2].y - view.far_rect[1].y,
                                   view.far_rect[2].z - view.far_rect[1].z, 0.0f),
                           step);
  for (int i = 0; i < occlusion_grid_resolution; ++i) {
    for (int j = 0; j < occlusion_grid_resolution; ++j) {
      // Each corner is worked out from the first one and not from its neighbour, so rounding
      // errors don't add up across the grid.
      const vector4 corner = add(add(k0, scaled(h, static_cast<float>(i))), scaled(v, static_cast<float>(j)));
      const vector4 cell[4] = {corner, add(corner, h), add(add(corner, h), v), add(corner, v)};
      // Stored column by column: i runs across and j up, so cell (8, 5) is at index 133.
      float* value = &g_occlusion_grid.cells[i * occlusion_grid_resolution + j];
      if (!occlusion_cell_depth(cell, value)) *value = occlusion_nothing_hidden;
    }
  }
}
