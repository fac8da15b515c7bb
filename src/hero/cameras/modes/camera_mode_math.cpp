/*
 * Does the vector work behind the camera modes: conversion to and from spherical coordinates,
 * building frames, bounded turns and mapping a screen point into the world. Matrices hold their
 * axes in rows 0 to 2 and the position in row 3, and vectors multiply from the left. Degenerate
 * directions are mostly caught by one normalising helper with a fallback, and cosines are clamped
 * before acos or asin so rounding cannot push them out of range.
 */
#include "hero/cameras/modes/camera_mode_math.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "hero/cameras/modes/camera_mode_services.h"

namespace {

vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  const float l2 = vector3d_dot(v, v);
  // The limit applies to the squared length, so it means a length of 1e-6. Written as a negation,
  // the test also sends a NaN to the fallback.
  if (!(l2 > 1e-12f)) return fallback;
  const float inv = 1.0f / std::sqrt(l2);
  return vector3d(v.x * inv, v.y * inv, v.z * inv);
}

}  // namespace

spherical to_spherical(const vector3d& d) {
  const float r = std::sqrt(vector3d_dot(d, d));
  if (!(r >= 1e-6f)) return spherical{r, 0.0f, half_pi};
  float theta;
  // Handles the z axis and the vertical without atan2: (0, 0, -2) gives theta -pi/2, and a vector
  // straight up gives pi/2.
  if (d.x == 0.0f)
    theta = d.z < 0.0f ? -half_pi : half_pi;
  else
    theta = std::atan2(d.z, d.x);
  const float ratio = std::clamp(d.y / r, -1.0f, 1.0f);
  return spherical{r, theta, half_pi - std::asin(ratio)};
}

vector3d from_spherical(float r, float theta, float phi) {
  const float s = std::sin(phi);
  return vector3d(r * std::cos(theta) * s, r * std::cos(phi), r * std::sin(theta) * s);
}

matrix4x4 matrix4x4_look_at_up(const vector3d& eye, const vector3d& target, const vector3d& up) {
  const vector3d z = unit_or(vector3d_sub(target, eye), vector3d(0.0f, 0.0f, 1.0f));
  vector3d x = vector3d_cross(up, z);
  // The 0.9 test picks a world axis that is not nearly parallel to z, so the second cross product
  // cannot vanish. Looking straight down, z is (0, -1, 0) and x becomes (0, 0, -1).
  if (!(vector3d_dot(x, x) > 1e-12f)) {
    // Looking along the up axis: any level right will do.
    x = vector3d_cross(std::fabs(z.x) < 0.9f ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f), z);
  }
  x = unit_or(x, vector3d(1.0f, 0.0f, 0.0f));
  // z and x are perpendicular unit vectors, so their product already has unit length.
  const vector3d y = vector3d_cross(z, x);
  matrix4x4 m;
  m.set_identity();
  m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
  m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
  m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
  m.m[3][0] = eye.x, m.m[3][1] = eye.y, m.m[3][2] = eye.z;
  return m;
}

vector3d rotate_toward_about_axis(float fraction, const vector3d& a, const vector3d& b, const vector3d& axis,
                                  float max_angle) {
  const vector3d ua = unit_or(a, vector3d(0.0f, 0.0f, 1.0f));
  const vector3d ub = unit_or(b, ua);
  float angle = std::acos(std::clamp(vector3d_dot(ua, ub), -1.0f, 1.0f));
  // Only the sign counts here, so a and b need not be normalised. With axis +y and a along +z,
  // axis x a is +x, and a b along +x keeps the angle positive.
  if (vector3d_dot(b, vector3d_cross(axis, a)) < 0.0f) angle = -angle;
  // The fraction is applied before the limit: 1.2 radians at fraction 0.5 is 0.6, which a
  // max_angle of 0.4 then cuts to 0.4.
  angle = std::clamp(angle * fraction, -max_angle, max_angle);
  matrix4x4 r;
  matrix4x4_from_axis_angle(r, axis, angle);
  const vector3d turned(a.x * r.m[0][0] + a.y * r.m[1][0] + a.z * r.m[2][0],
                        a.x * r.m[0][1] + a.y * r.m[1][1] + a.z * r.m[2][1],
                        a.x * r.m[0][2] + a.y * r.m[1][2] + a.z * r.m[2][2]);
  return unit_or(turned, ua);
}

vector3d up_toward(const vector3d& v, float w, const matrix4x4& camera_po) {
  const vector3d world_up(0.0f, 1.0f, 0.0f);
  if (w <= 0.0001f) return world_up;
  if (w >= 0.9999f) return v;
  // v.y is the cosine of the angle to world up only because v has unit length.
  const float a = std::acos(std::clamp(v.y, -1.0f, 1.0f));
  vector3d u;
  if (a >= 3.1414928f) {
    // Straight down has no horizontal of its own: lean about the camera's
    // side (its z axis when the x axis is vertical, a fixed world axis when
    // both are).
    const vector3d cam_x(camera_po.m[0][0], camera_po.m[0][1], camera_po.m[0][2]);
    const vector3d cam_z(camera_po.m[2][0], camera_po.m[2][1], camera_po.m[2][2]);
    const vector3d side = std::fabs(std::fabs(cam_x.y) - 1.0f) <= 0.0001f ? cam_z : cam_x;
    u = vector3d_cross(side, world_up);
    if (std::fabs(std::fabs(side.y) - 1.0f) <= 0.0001f) u = vector3d(1.0f, 0.0f, 0.0f);
  } else {
    // The horizontal part of v gives the direction of lean. For v = (1, 0, 0) and w = 0.5, a is
    // pi/2 and the result is about (0.707, 0.707, 0). A v straight up leaves this zero, and the
    // fallback below then has no effect because the angle is zero too.
    u = vector3d(v.x, 0.0f, v.z);
  }
  u = unit_or(u, vector3d(0.0f, 0.0f, 1.0f));
  const float aw = a * w;
  return unit_or(vector3d_add(vector3d_scale(world_up, std::cos(aw)), vector3d_scale(u, std::sin(aw))), world_up);
}

vector3d screen_to_world(float x, float y, float depth) {
  vector3d in_view;
  hero_world().render_unproject(x, y, depth, &in_view);
  matrix4x4 view;
  hero_world().render_view_matrix(&view);
  // The view matrix is rigid: its inverse is the transposed rotation with
  // the translation -(p . row) for each row.
  matrix4x4 inverse;
  inverse.set_identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inverse.m[i][j] = view.m[j][i];
  const vector3d p(view.m[3][0], view.m[3][1], view.m[3][2]);
  for (int i = 0; i < 3; ++i) inverse.m[3][i] = -(p.x * view.m[i][0] + p.y * view.m[i][1] + p.z * view.m[i][2]);
  // The w of 1 makes the inverse's translation row count, as a point needs; with 0 the result
  // would only be rotated.
  const vector4 world = vector4_transform(vector4(in_view.x, in_view.y, in_view.z, 1.0f), inverse);
  return vector3d(world.x, world.y, world.z);
}
