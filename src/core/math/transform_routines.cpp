/*
 * Works on row-vector matrices, with the axes in rows 0 to 2 and the position in row 3. The dot
 * products share one double-precision helper, and each routine has read its inputs in full before
 * it writes out, which is what makes in-place calls work.
 */
#include "core/math/transform_routines.h"

namespace {

double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

}  // namespace

matrix4x4& transform_relative_to(matrix4x4& out, const matrix4x4& child, const matrix4x4& parent) {
  matrix4x4 r;
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis) r.m[row][axis] = float(dot3(child.m[row], parent.m[axis]));
    r.m[row][3] = 0.0f;
  }
  // The offset between the origins measured on each parent axis; subtracting before the rounding
  // to float keeps small offsets between distant positions.
  for (int axis = 0; axis < 3; ++axis)
    r.m[3][axis] = float(dot3(child.m[3], parent.m[axis]) - dot3(parent.m[3], parent.m[axis]));
  r.m[3][3] = 1.0f;
  out = r;
  return out;
}

void rotation_product(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  float rows[3][3];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) {
      const float column[3] = {a.m[0][c], a.m[1][c], a.m[2][c]};
      rows[i][c] = float(dot3(b.m[i], column));
    }
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) out.m[i][c] = rows[i][c];
    out.m[i][3] = 0.0f;
  }
}

vector3d& vector_reject(vector3d& out, const vector3d& v, const vector3d& d) {
  const float vv[3] = {v.x, v.y, v.z};
  const float dd[3] = {d.x, d.y, d.z};
  const float k = float(dot3(vv, dd));
  out = vector3d(v.x - d.x * k, v.y - d.y * k, v.z - d.z * k);
  return out;
}
