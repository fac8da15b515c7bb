#pragma once
// Small vector helpers of the mesh and snapshot tests (single precision,
// evaluated in the written order).

#include <cmath>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace mesh_math {

inline vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
inline vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
inline vector3d neg(const vector3d& a) { return vector3d(-a.x, -a.y, -a.z); }
inline float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float len2(const vector3d& a) { return dot(a, a); }
// The zero vector for a zero vector.
inline vector3d unit(const vector3d& a) {
  const float l2 = len2(a);
  if (!(l2 > 0.0f)) return vector3d(0, 0, 0);
  return mul(a, 1.0f / std::sqrt(l2));
}
inline vector3d at(const float* v) { return vector3d(v[0], v[1], v[2]); }

// Row-vector transforms: p.x row0 + p.y row1 + p.z row2 (+ row3 for points).
inline vector3d rotate(const matrix4x4& m, const vector3d& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]);
}
inline vector3d transform(const matrix4x4& m, const vector3d& p) {
  const vector3d r = rotate(m, p);
  return vector3d(r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2]);
}
inline bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace mesh_math
