/*
 * Converts between unit quaternions and the 3x3 part of a matrix, blends two rotations, and finds
 * the rotation between two directions. The x, y, z, w forms do the arithmetic, and the w-first
 * conversions and slerp reorder their values and call them. quaternion_to_matrix and
 * quaternion_from_matrix share one sign convention (m[1][0] - m[0][1] is 4wz), so a sign changed
 * in one must change in the other.
 */
#include "core/math/quaternion.h"

#include <cmath>

namespace {

constexpr float sine_3 = 0.16666670143604279f;
constexpr float sine_5 = 0.008333333767950535f;
constexpr float sine_7 = 0.00019176160276401788f;

// u - u^3/6 + u^5/120 - u^7/5040 with the game's constants.
float sine_polynomial(float u) {
  float u2 = u * u;
  float u3 = u2 * u;
  float u5 = u3 * u2;
  float u7 = u5 * u2;
  float sum = u - u3 * sine_3;
  sum = sum + u5 * sine_5;
  return sum - u7 * sine_7;
}

// Arc cosine for c in [0, 1) through the two arc-sine polynomials.
float arc_cosine(float c) {
  // The arc-sine series is accurate only for small arguments, so from 0.5 up the identity acos(c)
  // = 2 asin(sqrt((1 - c) / 2)) keeps s at 0.5 or less. At c = 0.5, s is 0.5 and the sum comes to
  // 1.047198, a third of pi.
  if (c < 0.5f) {
    float c2 = c * c;
    float c3 = c2 * c;
    float c5 = c3 * c2;
    float c7 = c5 * c2;
    float theta = 1.570796012878418f - c;
    theta = theta - c3 * 0.16666670143604279f;
    theta = theta - c5 * 0.07500000298023224f;
    return theta - c7 * 0.0539812408387661f;
  }
  float s = std::sqrt((1.0f - c) * 0.5f);
  float s2 = s * s;
  float s3 = s2 * s;
  float s5 = s3 * s2;
  float s7 = s5 * s2;
  float theta = 2.0f * s;
  theta = theta + s3 * 0.3333333134651184f;
  theta = theta + s5 * 0.15000000596046448f;
  return theta + s7 * 0.10796249657869339f;
}

quaternion to_xyzw(const quaternion_wxyz& q) { return quaternion{q.x, q.y, q.z, q.w}; }
quaternion_wxyz to_wxyz(const quaternion& q) { return quaternion_wxyz{q.w, q.x, q.y, q.z}; }

}  // namespace

matrix4x4& quaternion_to_matrix(matrix4x4& out, const quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // Holds for unit quaternions only: 2w^2 - 1 + 2x^2 then equals the usual 1 - 2y^2 - 2z^2.
  float d = 2.0f * (w * w) - 1.0f;
  float xx = 2.0f * (x * x), yy = 2.0f * (y * y), zz = 2.0f * (z * z);
  float xy = 2.0f * (x * y), xz = 2.0f * (x * z), yz = 2.0f * (y * z);
  float wx = 2.0f * (w * x), wy = 2.0f * (w * y), wz = 2.0f * (w * z);
  out.m[0][0] = xx + d;
  out.m[0][1] = xy - wz;
  out.m[0][2] = xz + wy;
  out.m[0][3] = wx;
  out.m[1][0] = xy + wz;
  out.m[1][1] = yy + d;
  out.m[1][2] = yz - wx;
  out.m[1][3] = wy;
  out.m[2][0] = xz - wy;
  out.m[2][1] = yz + wx;
  out.m[2][2] = zz + d;
  out.m[2][3] = wz;
  return out;
}

quaternion quaternion_from_matrix(const matrix4x4& matrix) {
  const float(&m)[4][4] = matrix.m;
  float trace = m[0][0] + m[1][1];
  trace = trace + m[2][2];
  // For a rotation the trace is 4w^2 - 1, so t1 is 4w^2 and at least about 2/3 here, well clear of
  // a division by zero. The identity gives t1 = 4, r = 0.25 and w = 1; w is never negative from
  // this branch.
  if (trace >= -0.333333f) {
    float t1 = trace + 1.0f;
    float r = 0.5f / std::sqrt(t1);
    return quaternion{(m[2][1] - m[1][2]) * r, (m[0][2] - m[2][0]) * r, (m[1][0] - m[0][1]) * r, r * t1};
  }
  // With w small, the largest diagonal element marks the largest of x, y and z, whose square is
  // then safe to divide by. Ties that satisfy neither test fall to the z branch.
  bool y_largest = m[1][1] > m[0][0] && m[1][1] > m[2][2];
  bool x_largest = !(m[1][1] > m[0][0]) && m[0][0] > m[2][2];
  if (y_largest) {
    // e becomes 4y^2, so e * r is |y|; the sums give 4xy and 4yz, the difference 4wy. Here w may
    // come out negative, which still names the same rotation.
    float e = m[1][1] - m[0][0];
    e = e - m[2][2];
    e = e + 1.0f;
    float r = 0.5f / std::sqrt(e);
    return quaternion{(m[0][1] + m[1][0]) * r, e * r, (m[2][1] + m[1][2]) * r, (m[0][2] - m[2][0]) * r};
  }
  if (x_largest) {
    float e = m[0][0] - m[1][1];
    e = e - m[2][2];
    e = e + 1.0f;
    float r = 0.5f / std::sqrt(e);
    return quaternion{e * r, (m[0][1] + m[1][0]) * r, (m[0][2] + m[2][0]) * r, (m[2][1] - m[1][2]) * r};
  }
  float e = m[2][2] - m[0][0];
  e = e - m[1][1];
  e = e + 1.0f;
  float r = 0.5f / std::sqrt(e);
  return quaternion{(m[0][2] + m[2][0]) * r, (m[2][1] + m[1][2]) * r, e * r, (m[1][0] - m[0][1]) * r};
}

matrix4x4& quaternion_wxyz_to_matrix(matrix4x4& out, const quaternion_wxyz& q) {
  quaternion_to_matrix(out, to_xyzw(q));
  // Must follow the call above, which leaves 2wx, 2wy and 2wz in this column.
  out.m[0][3] = 0.0f;
  out.m[1][3] = 0.0f;
  out.m[2][3] = 0.0f;
  out.m[3][0] = 0.0f;
  out.m[3][1] = 0.0f;
  out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

quaternion_wxyz quaternion_wxyz_from_matrix(const matrix4x4& m) { return to_wxyz(quaternion_from_matrix(m)); }

quaternion quaternion_slerp(float a, float b, const quaternion& q0, const quaternion& q1) {
  float c = q0.x * q1.x;
  c = c + q0.y * q1.y;
  c = c + q0.z * q1.z;
  c = c + q0.w * q1.w;
  // q1 and -q1 are the same rotation, so flipping its weight takes the shorter arc and gives
  // arc_cosine the non-negative c it needs.
  if (c < 0.0f) {
    b = -b;
    c = -c;
  }
  float w0 = a;
  float w1 = b;
  // Close to 1 the sine nears zero, and rounding could push c past 1, making the root in
  // arc_cosine NaN; a and b then serve unchanged.
  if (c < 0.9999989867210388f) {
    float theta = arc_cosine(c);
    float sine_theta = sine_polynomial(theta);
    w0 = sine_polynomial(a * theta) / sine_theta;
    w1 = sine_polynomial(b * theta) / sine_theta;
  }
  return quaternion{q0.x * w0 + q1.x * w1, q0.y * w0 + q1.y * w1, q0.z * w0 + q1.z * w1,
                    q0.w * w0 + q1.w * w1};
}

quaternion_wxyz quaternion_wxyz_slerp(const quaternion_wxyz& q0, const quaternion_wxyz& q1, float t) {
  return to_wxyz(quaternion_slerp(1.0f - t, t, to_xyzw(q0), to_xyzw(q1)));
}

quaternion& quaternion_of_scaled_rotation(const matrix4x4& m, quaternion& out) {
  // Only the x row is measured, so the other two rows must carry the same scale.
  const float scale = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
  matrix4x4 r = m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j] / scale;
  out = quaternion_from_matrix(r);
  return out;
}

bool shortest_arc_rotation(const vector3d& to, const vector3d& from, quaternion_wxyz& out) {
  const vector4 a = vector4_normalize3(vector4(from));
  const vector4 b = vector4_normalize3(vector4(to));
  // h lies halfway between the directions, so its dot and cross products with a give the cosine
  // and sine of half the angle. For x onto y, h is (0.707, 0.707, 0), c is 0.707 and s is (0, 0,
  // 0.707).
  const vector4 h = vector4_normalize3(vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f));
  const float c = vector4_dot3(a, h);
  const vector3d s(a.y * h.z - a.z * h.y, a.z * h.x - a.x * h.z, a.x * h.y - a.y * h.x);
  const float length = s.length();
  // Without a usable length there is no axis to divide out; out has not been written yet.
  if (length < 0.0001f) return false;
  const vector3d u(s.x / length, s.y / length, s.z / length);
  // from x u points away from to when u turns the right way; for x onto y it is (0, -1, 0), the
  // dot product is -1 and the axis keeps its sign.
  const vector3d w(from.y * u.z - from.z * u.y, from.z * u.x - from.x * u.z, from.x * u.y - from.y * u.x);
  const float k = vector3d_dot(to, w) > 0.0f ? -length : length;
  out = quaternion_wxyz{c, k * u.x, k * u.y, k * u.z};
  return true;
}
