/*
 * Holds the vector operations that are called rather than inlined: angles between vectors, a
 * perpendicular direction and a sort comparator. They build on the inline helpers of the header,
 * whose normalising turns a zero vector into zero instead of NaN.
 */
#include "core/math/vector3d.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/segment_math_inline.h"

float vector3d_angle_between(const vector3d& a, const vector3d& b) { return vector3d_angle_between_inline(a, b); }

namespace {

// Rounding can push the dot product of two unit vectors just past 1, where acos would return NaN.
float clamped_acos(float c) { return std::acos(c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c); }

}  // namespace

float signed_angle_about_axis(const vector3d& a, const vector3d& b, const vector3d& axis) {
  if (vector3d_length_squared(axis) >= 0.0001f) {
    vector3d pa, pb;
    triple_cross(pa, a, axis);
    triple_cross(pb, b, axis);
    pa = vector3d_unit(pa);
    pb = vector3d_unit(pb);
    const float angle = clamped_acos(vector3d_dot(pa, pb));
    // For a = (1, 0, 0), b = (0, 0, 1) and axis (0, 1, 0) the cross product is (0, -1, 0), so the
    // result is -pi/2.
    return vector3d_dot(axis, vector3d_cross(pa, pb)) < 0.0f ? -angle : angle;
  }
  return clamped_acos(vector3d_dot(vector3d_unit(a), vector3d_unit(b)));
}

vector3d vector3d_perpendicular(const vector3d& v) {
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax == 0.0f && ay == 0.0f && az == 0.0f) return vector3d(1.0f, 0.0f, 0.0f);
  vector3d c;
  if (ax <= ay && ax <= az)
    c = vector3d(0.0f, v.z, -v.y);  // v x (1, 0, 0)
  else if (ay <= az)
    c = vector3d(-v.z, 0.0f, v.x);  // v x (0, 1, 0)
  else
    c = vector3d(v.y, -v.x, 0.0f);  // v x (0, 0, 1)
  const float l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  return vector3d(c.x / l, c.y / l, c.z / l);
}

int compare_third_descending(const void* a, const void* b) {
  const float za = static_cast<const vector3d*>(a)->z;
  const float zb = static_cast<const vector3d*>(b)->z;
  // Compared rather than subtracted: a difference of 0.4 converted to int would read as equal.
  if (za > zb) return -1;
  if (za < zb) return 1;
  return 0;
}
