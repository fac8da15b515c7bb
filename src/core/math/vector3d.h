// Three-float vector of positions, directions and script values.
#pragma once

#include <cmath>

struct vector3d {
  float x, y, z;

  // Left uninitialised, so a vector inside loaded data keeps its bytes.
  vector3d() = default;
  constexpr vector3d(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // The small helpers here are defined in the header: they are called many
  // times a frame from every area, and a call across translation units
  // costs more than the arithmetic itself. Each keeps its operations in the
  // order written, so inlining changes no result.
  float length_squared() const;
  float length() const;
  float norm() const;
  // The length on the ground plane: sqrt(x x + z z).
  float length_xz() const { return std::sqrt(x * x + z * z); }
  // Normalises in place (vector4_normalize3 is this on x, y, z): scaled by
  // 1 / sqrt(|v|^2); a zero vector, or one with a NaN length, becomes zero.
  void normalize();
  void set_zero() { x = y = z = 0.0f; }
};

static_assert(sizeof(vector3d) == 12);
static_assert(alignof(vector3d) == 4);

// (x x + y y) + z z.
inline float vector3d_length_squared(const vector3d& v) {
  float xx = v.x * v.x;
  float yy = v.y * v.y;
  float zz = v.z * v.z;
  float sum = xx + yy;
  return sum + zz;
}
// (ax bx + ay by) + az bz.
inline float vector3d_dot(const vector3d& a, const vector3d& b) {
  float xx = a.x * b.x;
  float yy = a.y * b.y;
  float zz = a.z * b.z;
  float sum = xx + yy;
  return sum + zz;
}

inline float vector3d::length_squared() const { return vector3d_length_squared(*this); }
inline float vector3d::length() const { return std::sqrt(vector3d_length_squared(*this)); }
inline float vector3d::norm() const { return length(); }
inline void vector3d::normalize() {
  const float l2 = vector3d_length_squared(*this);
  if (!(l2 > 0.0f)) {
    set_zero();
    return;
  }
  const float inverse = 1.0f / std::sqrt(l2);
  x = x * inverse;
  y = y * inverse;
  z = z * inverse;
}

constexpr vector3d vector3d_add(const vector3d& a, const vector3d& b) {
  return vector3d(a.x + b.x, a.y + b.y, a.z + b.z);
}
constexpr vector3d vector3d_sub(const vector3d& a, const vector3d& b) {
  return vector3d(a.x - b.x, a.y - b.y, a.z - b.z);
}
constexpr vector3d vector3d_scale(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
// a + b * s, each component rounded once after the product.
constexpr vector3d vector3d_add_scaled(const vector3d& a, const vector3d& b, float s) {
  return vector3d(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
constexpr vector3d vector3d_cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The part on the ground plane: y set to zero.
constexpr vector3d vector3d_flat(const vector3d& v) { return vector3d(v.x, 0.0f, v.z); }
// A direction that points up (y above 0.7), or lies about level (y within
// [-0.7, 0.7]): the combat code sorts surfaces and pushes by them.
constexpr bool vector3d_points_up(const vector3d& v) { return v.y > 0.7f; }
constexpr bool vector3d_is_level(const vector3d& v) { return v.y >= -0.7f && v.y <= 0.7f; }

// v with its part along n taken away: v - n (v . n), the projection onto the
// plane through the origin whose normal is the unit n. TODO(world): the
// mission utilities' own plane projection, which this stands in for until
// that area's maths is built.
inline vector3d plane_project(const vector3d& v, const vector3d& n) {
  return vector3d_add_scaled(v, n, -vector3d_dot(v, n));
}

inline float vector3d_distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

// Three ways of asking for a direction; they differ only for a vector too
// short to have one (or with a NaN in it).
// A normalised copy, as normalize() makes it: zero for a zero or NaN length.
inline vector3d vector3d_unit(vector3d v) {
  v.normalize();
  return v;
}
// The unit vector when |v|^2 is above min_length_squared, else zero.
inline vector3d vector3d_unit_or_zero(const vector3d& v, float min_length_squared) {
  const float l2 = vector3d_length_squared(v);
  if (!(l2 > min_length_squared)) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d_scale(v, 1.0f / std::sqrt(l2));
}
// The unit vector when |v| is above zero, else v itself unchanged (a vector
// whose square underflows to zero, or one with a NaN, comes back as it is).
inline vector3d vector3d_unit_or_self(const vector3d& v) {
  const float l = v.length();
  return l > 0.0f ? vector3d_scale(v, 1.0f / l) : v;
}

// True when r * r (in double) is at least |a - b|^2 (in float).
inline bool vector3d_within(const vector3d& a, const vector3d& b, float r) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  const float distance_squared = vector3d_length_squared(d);
  return static_cast<double>(r) * static_cast<double>(r) >= static_cast<double>(distance_squared);
}

// Scales v to the given length; a zero vector stays zero.
inline vector3d& vector3d_set_length(vector3d& v, float length) {
  const float l2 = vector3d_length_squared(v);
  if (l2 > 0.0f) {
    const float scale = length / std::sqrt(l2);
    v.x = v.x * scale;
    v.y = v.y * scale;
    v.z = v.z * scale;
  }
  return v;
}

// True when any component differs; a NaN counts as different.
inline bool vector3d_not_equal(const vector3d& a, const vector3d& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// True when |a x b|^2 is below epsilon.
inline bool vector3d_nearly_parallel(const vector3d& a, const vector3d& b, float epsilon) {
  return vector3d_length_squared(vector3d_cross(a, b)) < epsilon;
}

// a . b (summed in double, rounded to float) >= 0.7f.
inline bool vector3d_dot_at_least_07(const vector3d& a, const vector3d& b) {
  const double sum = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
  return static_cast<float>(sum) >= 0.7f;
}

// y < -0.7f.
inline bool vector3d_points_down(const vector3d& v) { return static_cast<double>(v.y) < static_cast<double>(-0.7f); }
// A surface with this normal is a floor: y > 0.7f.
inline bool normal_is_floor(const vector3d& n) { return n.y > 0.7f; }

// out = b x (a x b): the part of a at right angles to b, times |b|^2. out
// may be a or b.
inline vector3d& triple_cross(vector3d& out, const vector3d& a, const vector3d& b) {
  out = vector3d_cross(b, vector3d_cross(a, b));
  return out;
}
// A unit vector at right angles to v: v crossed with the world axis it lies
// least along (any such one); a zero v gives +x.
vector3d vector3d_perpendicular(const vector3d& v);

// The angle from a to b about the axis, in [-pi, pi]: the parts of a and b
// across the axis, normalised, give acos of their (clamped) dot product,
// negated when (a' x b') points against the axis. With an axis shorter than
// 0.01 it is the unsigned angle between a and b.
float signed_angle_about_axis(const vector3d& a, const vector3d& b, const vector3d& axis);

// Angle in radians through the fast arc sine; 0 when either vector is
// (nearly) zero.
float vector3d_angle_between(const vector3d& a, const vector3d& b);

// A qsort comparator of vector3d by descending third component: -1 when a's
// z is the larger, 1 when b's is, else 0 (equal, or either is a NaN).
int compare_third_descending(const void* a, const void* b);
