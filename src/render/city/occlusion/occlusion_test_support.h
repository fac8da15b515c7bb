#pragma once
// Views, descriptors and quads for the occlusion tests and benchmarks.

#include <cmath>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace occlusion_test {

struct axes {
  float x[3], y[3], z[3];
};

// Looking along +z with +x to the right and +y up.
inline axes straight_ahead() { return axes{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Turned by yaw about the vertical axis, then pitched (positive looks up).
inline axes turned(float yaw, float pitch) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  return axes{{cy, 0, -sy}, {-sy * sp, cp, -cy * sp}, {sy * cp, sp, cy * cp}};
}

inline vector4 plane_through_point(const float n[3], const float p[3]) {
  return vector4(n[0], n[1], n[2], -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]));
}

// The descriptor's camera and five planes for a view from `eye` with the
// given half-angle tangents and near distance.
inline void set_view(render_data_descriptor& d, const float eye[3], const axes& a, float tan_h, float tan_v,
                     float near_distance = 0.5f) {
  matrix4x4& m = d.camera;
  for (int i = 0; i < 3; ++i) {
    m.m[0][i] = a.x[i];
    m.m[1][i] = a.y[i];
    m.m[2][i] = a.z[i];
    m.m[3][i] = eye[i];
  }
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  const float near_point[3] = {eye[0] + near_distance * a.z[0], eye[1] + near_distance * a.z[1],
                               eye[2] + near_distance * a.z[2]};
  d.view_planes[0] = plane_through_point(a.z, near_point);
  const float ch = 1.0f / std::sqrt(1.0f + tan_h * tan_h), sh = tan_h * ch;
  const float cv = 1.0f / std::sqrt(1.0f + tan_v * tan_v), sv = tan_v * cv;
  float n[3];
  for (int i = 0; i < 3; ++i) n[i] = ch * a.x[i] + sh * a.z[i];
  d.view_planes[1] = plane_through_point(n, eye);
  for (int i = 0; i < 3; ++i) n[i] = -ch * a.x[i] + sh * a.z[i];
  d.view_planes[2] = plane_through_point(n, eye);
  for (int i = 0; i < 3; ++i) n[i] = cv * a.y[i] + sv * a.z[i];
  d.view_planes[3] = plane_through_point(n, eye);
  for (int i = 0; i < 3; ++i) n[i] = -cv * a.y[i] + sv * a.z[i];
  d.view_planes[4] = plane_through_point(n, eye);
}

// A descriptor with nothing but a view: the eye at the origin looking along
// +z, 45 degrees to each side horizontally and vertically.
inline render_data_descriptor plain_descriptor() {
  render_data_descriptor d;
  std::memset(&d, 0, sizeof d);
  const float eye[3] = {0, 0, 0};
  set_view(d, eye, straight_ahead(), 1.0f, 1.0f);
  return d;
}

// The occlusion state as a fresh process has it.
inline void clear_state() {
  std::memset(&g_occlusion_view, 0, sizeof g_occlusion_view);
  std::memset(&g_occluder_quads, 0, sizeof g_occluder_quads);
  std::memset(&g_occluder_tree, 0, sizeof g_occluder_tree);
  std::memset(&g_occlusion_grid, 0, sizeof g_occlusion_grid);
}

// A quad perpendicular to the view direction +z at depth z, spanning x0..x1
// and y0..y1, its corners in the order that winds it (either way serves).
inline void flat_quad(vector4 (&q)[4], float x0, float x1, float y0, float y1, float z) {
  q[0] = vector4(x0, y0, z, 1.0f);
  q[1] = vector4(x1, y0, z, 1.0f);
  q[2] = vector4(x1, y1, z, 1.0f);
  q[3] = vector4(x0, y1, z, 1.0f);
}

}  // namespace occlusion_test
