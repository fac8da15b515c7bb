/*
 * Holds the process-wide occlusion state and prepares it for a new frame. The view step derives
 * from the camera and five planes what the queries measure with: depth planes, axes across and up
 * the view, and the factors between tangents and grid cells. The frame step empties the quad store
 * and makes the tree all open space.
 */
#include "render/city/occlusion/occlusion_state.h"

#include <cmath>

occlusion_view g_occlusion_view = {};
occluder_quad_store g_occluder_quads = {};
occluder_tree g_occluder_tree = {};
occlusion_grid g_occlusion_grid = {};

namespace {

// The difference of two opposite side planes scaled so that its normal has
// unit length: its value at a point is the point's coordinate across the view.
vector4 grid_axis(const vector4& a, const vector4& b) {
  // Side planes (0.707, 0, 0.707) and (-0.707, 0, 0.707) give (1, 0, 0). The offset is scaled
  // along with the normal, so the value stays a distance.
  vector4 d(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length > 0.0f) {
    const float inverse = 1.0f / length;
    d = vector4(d.x * inverse, d.y * inverse, d.z * inverse, d.w * inverse);
  }
  return d;
}

// The tangent of the angle between a side plane and the view: its normal's
// cosine against the near plane's normal is the sine of the half angle.
float half_angle_tangent(const vector4& side, const vector4& near_plane) {
  // Both normals must have unit length and not be parallel, or the root is zero. A cosine of 0.6
  // gives 0.6 / 0.8 = 0.75.
  const float c = side.x * near_plane.x + side.y * near_plane.y + side.z * near_plane.z;
  return c / std::sqrt(1.0f - c * c);
}

vector4 far_corner(const vector4& eye, const vector4& forward, const vector4& h, const vector4& w, float sh,
                   float sw) {
  const float depth = 1000.0f;
  return vector4(eye.x + depth * (forward.x + sh * h.x + sw * w.x), eye.y + depth * (forward.y + sh * h.y + sw * w.y),
                 eye.z + depth * (forward.z + sh * h.z + sw * w.z), 1.0f);
}

}  // namespace

void occlusion_context_reset() { g_occlusion_grid.resolution = occlusion_grid_resolution; }

void occlusion_view_setup(const matrix4x4& camera, const vector4& near_plane, const vector4& side1,
                          const vector4& side2, const vector4& side3, const vector4& side4) {
  occlusion_view& v = g_occlusion_view;
  v.planes[0] = near_plane;
  v.planes[1] = side1;
  v.planes[2] = side2;
  v.planes[3] = side3;
  v.planes[4] = side4;
  v.camera = camera;
  v.eye = vector4(camera.m[3][0], camera.m[3][1], camera.m[3][2], 1.0f);
  const vector4 z(camera.m[2][0], camera.m[2][1], camera.m[2][2], 0.0f);
  // The offset makes the value 0 at the eye, so v.eye has to be set first.
  v.depth_plane = vector4(z.x, z.y, z.z, -(z.x * v.eye.x + z.y * v.eye.y + z.z * v.eye.z));
  v.forward_plane = vector4(near_plane.x, near_plane.y, near_plane.z,
                            -(near_plane.x * v.eye.x + near_plane.y * v.eye.y + near_plane.z * v.eye.z));
  v.axis_h = grid_axis(side1, side2);
  v.axis_w = grid_axis(side3, side4);
  // One plane of each pair is measured, so the view must be symmetric about the near plane's
  // normal.
  v.tan_h = half_angle_tangent(side1, near_plane);
  v.tan_v = half_angle_tangent(side3, near_plane);
  const float resolution = static_cast<float>(occlusion_grid_resolution);
  v.half = resolution * 0.5f;
  // With a tangent of 1 the scale is 8: tangent 0.5 falls at 8 + 0.5 * 8 = 12, the start of column
  // 12.
  v.scale_h = v.half / v.tan_h;
  v.scale_v = v.half / v.tan_v;
  v.cell_w = 2.0f * v.tan_h / resolution;
  v.cell_h = 2.0f * v.tan_v / resolution;
  v.inverse_resolution = 1.0f / resolution;
  const vector4 forward(near_plane.x, near_plane.y, near_plane.z, 0.0f);
  v.far_rect[0] = far_corner(v.eye, forward, v.axis_h, v.axis_w, -v.tan_h, -v.tan_v);
  v.far_rect[1] = far_corner(v.eye, forward, v.axis_h, v.axis_w, v.tan_h, -v.tan_v);
  v.far_rect[2] = far_corner(v.eye, forward, v.axis_h, v.axis_w, v.tan_h, v.tan_v);
  v.far_rect[3] = far_corner(v.eye, forward, v.axis_h, v.axis_w, -v.tan_h, v.tan_v);
}

void occlusion_frame_reset() {
  occluder_tree& t = g_occluder_tree;
  t.planes[occluder_open_leaf] = vector4(0.0f, 0.0f, 0.0f, 1.0f);
  g_occluder_quads.pending = 0;
  g_occluder_quads.added = 0;
  t.node_count = 0;
  // A negative value names a leaf, so with no nodes the whole view is leaf 1 and quads nearer than
  // occluder_open_depth show.
  t.root = -occluder_open_leaf;
  t.leaf_min_depth[occluder_open_leaf] = occluder_open_depth;
  t.leaf_max_depth[occluder_open_leaf] = occluder_open_depth;
  // Plane 0 is unused and plane 1 is set above, which leaves index 2 as the first for an occluder.
  t.plane_count = 2;
}
