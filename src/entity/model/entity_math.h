// Small matrix helpers of the entity transforms (rows: x, y, z axes, then
// the position).
#pragma once

#include <cmath>

#include "core/math/matrix4x4.h"

inline void po_set_identity(matrix4x4& m) { m.set_identity(); }

inline vector3d po_position(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }

inline void po_set_position(matrix4x4& m, const vector3d& p) {
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
}

// The 16 bytes of a point, w included.
inline void po_set_position_row(matrix4x4& m, const vector4& p) {
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = p.w;
}

inline vector3d po_axis(const matrix4x4& m, int row) { return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]); }

// Exact comparison of the position rows' x, y and z.
inline bool po_position_differs(const matrix4x4& a, const matrix4x4& b) {
  return a.m[3][0] != b.m[3][0] || a.m[3][1] != b.m[3][1] || a.m[3][2] != b.m[3][2];
}

inline vector3d v3_cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline vector3d v3_sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline vector3d v3_add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
// A point through the po (row vectors: p.x·x + p.y·y + p.z·z + position).
inline vector3d po_transform_point(const matrix4x4& m, const vector3d& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
// The same without the position row: a direction turned by the axes.
inline vector3d po_transform_direction(const matrix4x4& m, const vector3d& v) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

inline vector3d v3_scale(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }

// The entity code's older name for matrix4x4_orthonormalize.
inline void po_orthonormalize(matrix4x4& m) { matrix4x4_orthonormalize(m); }

// The signed angle from a to b in the plane of a transform's side (x) and
// facing (z) axes, with x counted leftwards: a_x = -(a . X), a_z = a . Z,
// likewise for b; atan2(a_z b_x - a_x b_z, a_x b_x + a_z b_z).
inline float planar_angle_between(const matrix4x4& po, const vector3d& a, const vector3d& b) {
  const vector3d x = po_axis(po, 0), z = po_axis(po, 2);
  const float ax = -(a.x * x.x + a.y * x.y + a.z * x.z), az = a.x * z.x + a.y * z.y + a.z * z.z;
  const float bx = -(b.x * x.x + b.y * x.y + b.z * x.z), bz = b.x * z.x + b.y * z.y + b.z * z.z;
  return std::atan2(az * bx - ax * bz, ax * bx + az * bz);
}

// The axes of a frame at `from` facing `point` with its x axis level: z
// toward the point ((0, 0, 1) when the point is within 0.001), x level
// ((1, 0, 0) when z is vertical), y = z x x. False when there is no such
// frame (y too short: looking straight up or down).
inline bool look_at_axes(const vector3d& from, const vector3d& point, vector3d& x, vector3d& y, vector3d& z) {
  z = v3_sub(point, from);
  if (z.length() > 0.001f)
    z.normalize();
  else
    z = vector3d(0, 0, 1);
  x = vector3d(z.z, 0.0f, -z.x);
  if (x.length() > 0.00001f)
    x.normalize();
  else
    x = vector3d(1, 0, 0);
  y = v3_cross(z, x);
  return y.length_squared() >= 0.01f;
}
