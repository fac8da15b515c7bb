#pragma once
// The small vector and pose steps the moved-entity sweep's files share.
// Poses are row vectors: p' = p.x * row 0 + p.y * row 1 + p.z * row 2 + row 3.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace trajectory_math {

inline vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
inline vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline vector3d scale(const vector3d& a, float k) { return vector3d(a.x * k, a.y * k, a.z * k); }
inline float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline vector3d position(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }
// The position row (w 1).
inline void set_position(matrix4x4& m, const vector3d& p) {
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
}
// The w column (0, 0, 0, 1).
inline void clear_w_column(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}
inline vector3d rotate(const matrix4x4& m, const vector3d& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]);
}
inline vector3d transform(const matrix4x4& m, const vector3d& p) { return add(rotate(m, p), position(m)); }

}  // namespace trajectory_math
