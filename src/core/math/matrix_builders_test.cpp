#include "core/math/matrix_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

vector3d apply(const matrix4x4& m, const vector3d& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

void expect_near(const vector3d& a, const vector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(matrix_builders, AxisRotationTurnsRowVectorsByMinusTheAngle) {
  matrix4x4 m;
  // A quarter turn about +z: a row vector +x goes to -y.
  matrix_axis_rotation(m, vector3d(0, 0, 1), 0.0f, 1.0f);
  expect_near(apply(m, vector3d(1, 0, 0)), vector3d(0, -1, 0));
  matrix_axis_rotation(m, vector3d(0, 1, 0), 0.0f, 1.0f);
  expect_near(apply(m, vector3d(0, 0, 1)), vector3d(-1, 0, 0));
  // Points on the axis stay, lengths are kept; the position row is the origin.
  const float r = std::sqrt(1.0f / 3.0f);
  matrix_axis_rotation(m, vector3d(r, r, r), std::cos(2.0f), std::sin(2.0f));
  expect_near(apply(m, vector3d(2 * r, 2 * r, 2 * r)), vector3d(2 * r, 2 * r, 2 * r));
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  const vector3d q = apply(m, vector3d(1, -2, 0.5f));
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 5.25f, 1e-4f);
}

TEST(matrix_builders, QuaternionScaleScalesTheRotationAndPlacesIt) {
  const float h = std::sqrt(0.5f);
  const quaternion_wxyz q{h, 0.5f, 0, 0.5f};
  matrix4x4 m, rotation;
  matrix_from_quaternion_scale(m, vector3d(1, 2, 3), q, 2.0f);
  quaternion_wxyz_to_matrix(rotation, q);
  const vector3d p(0.3f, -1, 2), turned = apply(rotation, p);
  expect_near(apply(m, p), vector3d(2 * turned.x + 1, 2 * turned.y + 2, 2 * turned.z + 3));
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[0][3], 0.0f);
}

}  // namespace
