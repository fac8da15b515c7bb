#pragma once
// The moved-entity sweep's short names for the entity transforms' helpers
// (entity_math.h), and the w-column clear its records need.
// Poses are row vectors: p' = p.x * row 0 + p.y * row 1 + p.z * row 2 + row 3.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_math.h"

namespace trajectory_math {

inline vector3d add(const vector3d& a, const vector3d& b) { return v3_add(a, b); }
inline vector3d sub(const vector3d& a, const vector3d& b) { return v3_sub(a, b); }
inline vector3d scale(const vector3d& a, float k) { return v3_scale(a, k); }
inline float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector3d position(const matrix4x4& m) { return po_position(m); }
// The position row (w 1).
inline void set_position(matrix4x4& m, const vector3d& p) { po_set_position(m, p); }
// The w column (0, 0, 0, 1).
inline void clear_w_column(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}
inline vector3d rotate(const matrix4x4& m, const vector3d& p) { return po_transform_direction(m, p); }
inline vector3d transform(const matrix4x4& m, const vector3d& p) { return po_transform_point(m, p); }

}  // namespace trajectory_math
