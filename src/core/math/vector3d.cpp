#include "core/math/vector3d.h"

#include <cmath>

#include "core/math/fast_math.h"
#include "core/math/vector4.h"

float vector3d_length_squared(const vector3d& v) {
  float xx = v.x * v.x;
  float yy = v.y * v.y;
  float zz = v.z * v.z;
  float sum = xx + yy;
  return sum + zz;
}

float vector3d::length_squared() const { return vector3d_length_squared(*this); }

float vector3d::length() const { return std::sqrt(vector3d_length_squared(*this)); }

float vector3d::norm() const { return length(); }

void vector3d::normalize() {
  vector4 unit = vector4_normalize3(vector4(*this));
  x = unit.x;
  y = unit.y;
  z = unit.z;
}

float vector3d_dot(const vector3d& a, const vector3d& b) {
  float xx = a.x * b.x;
  float yy = a.y * b.y;
  float zz = a.z * b.z;
  float sum = xx + yy;
  return sum + zz;
}

float vector3d_distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

vector3d vector3d_unit(vector3d v) {
  v.normalize();
  return v;
}

vector3d vector3d_unit_or_zero(const vector3d& v, float min_length_squared) {
  const float l2 = vector3d_length_squared(v);
  if (!(l2 > min_length_squared)) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d_scale(v, 1.0f / std::sqrt(l2));
}

vector3d vector3d_unit_or_self(const vector3d& v) {
  const float l = v.length();
  return l > 0.0f ? vector3d_scale(v, 1.0f / l) : v;
}

bool vector3d_within(const vector3d& a, const vector3d& b, float r) {
  vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  float distance_squared = vector3d_length_squared(d);
  return static_cast<double>(r) * static_cast<double>(r) >= static_cast<double>(distance_squared);
}

vector3d& vector3d_set_length(vector3d& v, float length) {
  float l2 = vector3d_length_squared(v);
  if (l2 > 0.0f) {
    float scale = length / std::sqrt(l2);
    v.x = v.x * scale;
    v.y = v.y * scale;
    v.z = v.z * scale;
  }
  return v;
}

bool vector3d_not_equal(const vector3d& a, const vector3d& b) {
  return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool vector3d_nearly_parallel(const vector3d& a, const vector3d& b, float epsilon) {
  return vector3d_length_squared(vector3d_cross(a, b)) < epsilon;
}

bool vector3d_dot_at_least_07(const vector3d& a, const vector3d& b) {
  double sum = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
               static_cast<double>(a.z) * b.z;
  return static_cast<float>(sum) >= 0.7f;
}

bool vector3d_points_down(const vector3d& v) {
  return static_cast<double>(v.y) < static_cast<double>(-0.7f);
}

float vector3d_angle_between(const vector3d& a, const vector3d& b) {
  float q = vector3d_length_squared(a) * vector3d_length_squared(b);
  if (q < 9.999999e-9f) return 0.0f;
  float cosine = vector3d_dot(a, b) / std::sqrt(q);
  return half_pi - fast_asin(cosine);
}

namespace {

float clamped_acos(float c) { return std::acos(c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c); }

}  // namespace

vector3d& triple_cross(vector3d& out, const vector3d& a, const vector3d& b) {
  out = vector3d_cross(b, vector3d_cross(a, b));
  return out;
}

float signed_angle_about_axis(const vector3d& a, const vector3d& b, const vector3d& axis) {
  if (vector3d_length_squared(axis) >= 0.0001f) {
    vector3d pa, pb;
    triple_cross(pa, a, axis);
    triple_cross(pb, b, axis);
    pa = vector3d_unit(pa);
    pb = vector3d_unit(pb);
    const float angle = clamped_acos(vector3d_dot(pa, pb));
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
  if (za > zb) return -1;
  if (za < zb) return 1;
  return 0;
}

vector3d plane_project(const vector3d& v, const vector3d& n) { return vector3d_add_scaled(v, n, -vector3d_dot(v, n)); }
