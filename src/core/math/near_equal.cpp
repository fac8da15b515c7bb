/*
 * Compares squared distances, which needs no square root; the transform test holds each row to the
 * tolerance separately, so small differences in several rows do not add up.
 */
#include "core/math/near_equal.h"

bool vector4_near(const vector4& a, const vector4& b, float tol) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
  return dx * dx + dy * dy + dz * dz + dw * dw <= tol * tol;
}

bool matrix4x4_near(const matrix4x4& a, const matrix4x4& b, float tol) {
  for (int row = 0; row < 4; ++row) {
    const vector4 ra(a.m[row][0], a.m[row][1], a.m[row][2], a.m[row][3]);
    const vector4 rb(b.m[row][0], b.m[row][1], b.m[row][2], b.m[row][3]);
    if (!vector4_near(ra, rb, tol)) return false;
  }
  return true;
}
