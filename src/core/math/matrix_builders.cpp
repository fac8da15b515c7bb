#include "core/math/matrix_builders.h"

matrix4x4& matrix_from_quaternion_scale(matrix4x4& out, const vector3d& position, const quaternion_wxyz& q,
                                        float scale) {
  quaternion_wxyz_to_matrix(out, q);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out.m[r][k] *= scale;
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
  out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& matrix_axis_rotation(matrix4x4& out, const vector3d& a, float c, float s) {
  const float t = 1.0f - c;
  out.m[0][0] = c + a.x * a.x * t;
  out.m[0][1] = a.x * a.y * t - a.z * s;
  out.m[0][2] = a.x * a.z * t + a.y * s;
  out.m[1][0] = a.y * a.x * t + a.z * s;
  out.m[1][1] = c + a.y * a.y * t;
  out.m[1][2] = a.y * a.z * t - a.x * s;
  out.m[2][0] = a.z * a.x * t - a.y * s;
  out.m[2][1] = a.z * a.y * t + a.x * s;
  out.m[2][2] = c + a.z * a.z * t;
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}
