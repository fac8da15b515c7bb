#pragma once
// The bodies of closest_point_on_segment (geometry.h) and
// vector3d_angle_between (vector3d.h), for the few callers that run them
// many times a frame: the out-of-line functions are these bodies, so there
// is one definition of each. Inlined, they keep their operations in the
// order written (scalar SSE, no contraction), so every result is the same
// to the bit; what goes is the call, the arguments on the stack and, on
// this 32-bit target, the float result's trip through the x87 stack.
//
// The closest-point test is split in two: the part that depends on the
// segment alone (its unit direction and length, a root and a division) and
// the projection of a point. A caller that asks about the same segment
// frame after frame keeps the first part.

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector3d.h"

// A segment ready for closest-point projections.
struct segment_projection {
  vector3d a;
  vector3d u;  // unit direction; zero for a segment of no length
  float length;
};

inline segment_projection segment_projection_of(const vector3d& a, const vector3d& b) {
  const vector3d d(b.x - a.x, b.y - a.y, b.z - a.z);
  segment_projection s;
  s.a = a;
  s.length = d.length();
  s.u = d;
  s.u.normalize();
  return s;
}

// The point of the segment nearest to p, written to *out when it is given;
// false when the projection had to be clamped to an end.
inline bool segment_project(const segment_projection& s, const vector3d& p, vector3d* out) {
  const vector3d& a = s.a;
  const vector3d& u = s.u;
  float t = vector3d_dot(vector3d(p.x - a.x, p.y - a.y, p.z - a.z), u);
  bool inside = true;
  if (t < 0.0f) {
    t = 0.0f;
    inside = false;
  } else if (t > s.length) {
    t = s.length;
    inside = false;
  }
  if (out != nullptr) *out = vector3d(a.x + u.x * t, a.y + u.y * t, a.z + u.z * t);
  return inside;
}

inline bool closest_point_on_segment_inline(const vector3d& p, const vector3d& a, const vector3d& b, vector3d* out) {
  return segment_project(segment_projection_of(a, b), p, out);
}

inline float vector3d_angle_between_inline(const vector3d& a, const vector3d& b) {
  const float q = vector3d_length_squared(a) * vector3d_length_squared(b);
  if (q < 9.999999e-9f) return 0.0f;
  const float cosine = vector3d_dot(a, b) / std::sqrt(q);
  return half_pi - fast_asin(cosine);
}
