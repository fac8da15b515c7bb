#include "render/city/view/render_unproject.h"

#include <cmath>

#include "render/city/view/world_view.h"

vector3d render_unproject_with(const matrix4x4& p, float x, float y, float depth) {
  // With the view-space point (vx, vy, depth): screen x = (vx m00 + vy m10 +
  // depth m20 + m30) / w and w = vx m03 + vy m13 + depth m23 + m33, and so
  // for y; two linear equations in vx and vy.
  const float a00 = p.m[0][0] - x * p.m[0][3], a01 = p.m[1][0] - x * p.m[1][3];
  const float a10 = p.m[0][1] - y * p.m[0][3], a11 = p.m[1][1] - y * p.m[1][3];
  const float b0 = x * (depth * p.m[2][3] + p.m[3][3]) - (depth * p.m[2][0] + p.m[3][0]);
  const float b1 = y * (depth * p.m[2][3] + p.m[3][3]) - (depth * p.m[2][1] + p.m[3][1]);
  const float det = a00 * a11 - a01 * a10;
  if (!(std::fabs(det) > 1e-12f)) return vector3d(0.0f, 0.0f, depth);
  return vector3d((b0 * a11 - a01 * b1) / det, (a00 * b1 - b0 * a10) / det, depth);
}

void render_unproject(vector3d* out, float x, float y, float depth) {
  if (out != nullptr) *out = render_unproject_with(render_projection_matrix(), x, y, depth);
}
