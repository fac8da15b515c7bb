/*
 * Fills a matrix the caller supplies and returns it, laid out for row vectors: axes in rows 0-2,
 * position in row 3. The view matrix is the exception, holding its axes in columns because it is
 * an inverse. The builders that write the elements themselves set all sixteen, so out may hold
 * stale values on entry.
 */
#include "core/math/matrix_builders.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"

matrix4x4& matrix_from_quaternion_scale(matrix4x4& out, const vector3d& position, const quaternion_wxyz& q,
                                        float scale) {
  // This must come first, as it resets row 3 and the w column; the scale then touches only the 3x3
  // part, leaving the position unscaled.
  quaternion_wxyz_to_matrix(out, q);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out.m[r][k] *= scale;
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
  out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& matrix_axis_rotation(matrix4x4& out, const vector3d& a, float c, float s) {
  // The axis is not normalized here, and c and s must belong to one angle, or the result is no
  // rotation.
  const float t = 1.0f - c;
  out.m[0][0] = c + a.x * a.x * t;
  out.m[0][1] = a.x * a.y * t - a.z * s;
  out.m[0][2] = a.x * a.z * t + a.y * s;
  out.m[1][0] = a.y * a.x * t + a.z * s;
  out.m[1][1] = c + a.y * a.y * t;
  out.m[1][2] = a.y * a.z * t - a.x * s;
  out.m[2][0] = a.z * a.x * t - a.y * s;
  out.m[2][1] = a.z * a.y * t + a.x * s;
  out.m[2][2] = c + a.z * a.z * t;
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& rotation_from_vector(matrix4x4& out, const vector3d& v) {
  const float angle = v.length();
  // The test keeps a zero vector from dividing by zero.
  const vector3d axis = angle > 0.0f ? vector3d(v.x / angle, v.y / angle, v.z / angle) : vector3d(0, 0, 0);
  return matrix4x4_from_axis_angle(out, axis, -angle);
}

matrix4x4& view_matrix_look_at(matrix4x4& out, const vector3d& eye, const vector3d& target, const vector3d& up) {
  vector3d z = vector3d_sub(target, eye);
  if (z.length() <= 1e-6f) z = vector3d(0, 0, 1);
  z.normalize();
  // Takes out the part of up along z: up (0, 3, 1) with z (0, 0, 1) leaves (0, 3, 0).
  vector3d y = vector3d_add_scaled(up, z, -vector3d_dot(up, z));
  if (y.length() < 1e-6f) {
    // Up runs along the view: take the world axis least like it and make
    // that perpendicular instead.
    const float ax = std::fabs(z.x), ay = std::fabs(z.y), az = std::fabs(z.z);
    // The smallest component of a unit z is at most 0.577, so at least 0.816 of the picked axis
    // survives the projection.
    const vector3d pick = ax <= ay && ax <= az ? vector3d(1, 0, 0) : ay <= az ? vector3d(0, 1, 0) : vector3d(0, 0, 1);
    y = vector3d_add_scaled(pick, z, -vector3d_dot(pick, z));
  }
  y.normalize();
  const vector3d x = vector3d_cross(y, z);
  const vector3d axes[3] = {x, y, z};
  // A rigid transform's inverse has the transposed rotation, and -dot(axis, eye) in row 3 sends
  // the eye to the origin.
  for (int c = 0; c < 3; ++c) {
    out.m[0][c] = axes[c].x;
    out.m[1][c] = axes[c].y;
    out.m[2][c] = axes[c].z;
    out.m[3][c] = -vector3d_dot(axes[c], eye);
  }
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& po_from_yaw(const yaw_placement& record, matrix4x4& out) {
  // cos(yaw + 3 pi / 2) equals sin(yaw), so one cosine call yields both values.
  const vector4 lanes =
      vector4_cos(vector4(record.yaw, record.yaw + three_half_pi, 0.0f, 0.0f),
                  vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  const float c = lanes.x, s = lanes.y;
  out.m[0][0] = c, out.m[0][1] = 0.0f, out.m[0][2] = s, out.m[0][3] = 0.0f;
  out.m[1][0] = 0.0f, out.m[1][1] = 1.0f, out.m[1][2] = 0.0f, out.m[1][3] = 0.0f;
  out.m[2][0] = -s, out.m[2][1] = 0.0f, out.m[2][2] = c, out.m[2][3] = 0.0f;
  out.m[3][0] = record.x, out.m[3][1] = record.y, out.m[3][2] = record.z, out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& scale_matrix(matrix4x4& out, float x, float y, float z) {
  const float diagonal[3] = {x, y, z};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = r == c ? (r < 3 ? diagonal[r] : 1.0f) : 0.0f;
  return out;
}
