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

TEST(matrix_builders, RotationFromVectorTurnsRowVectorsByItsLength) {
  const float pi = 3.14159265f;
  struct turn_case {
    vector3d v, point, expected;
  } cases[] = {
      // The angle is -|v|: a quarter turn about +z carries a row +x to -y,
      // the way matrix_axis_rotation turns rows by minus its angle.
      {vector3d(0, 0, pi / 2), vector3d(1, 0, 0), vector3d(0, -1, 0)},
      {vector3d(0, pi / 2, 0), vector3d(0, 0, 1), vector3d(-1, 0, 0)},
      {vector3d(0, 0, -pi / 2), vector3d(1, 0, 0), vector3d(0, 1, 0)},
      // The zero vector is the identity.
      {vector3d(0, 0, 0), vector3d(1, -2, 3), vector3d(1, -2, 3)},
  };
  for (const turn_case& c : cases) {
    matrix4x4 m;
    m.m[3][0] = 7.0f;  // stale words must be overwritten
    rotation_from_vector(m, c.v);
    expect_near(apply(m, c.point), c.expected);
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

TEST(matrix_builders, ViewMatrixUndoesThePoAtTheEye) {
  struct look_case {
    vector3d eye, target, up, forward;
  } cases[] = {
      {vector3d(1, 2, 3), vector3d(1, 2, 10), vector3d(0, 1, 0), vector3d(0, 0, 1)},
      {vector3d(0, 0, 0), vector3d(5, 0, 0), vector3d(0, 1, 0), vector3d(1, 0, 0)},
      // Eye on target looks along +z.
      {vector3d(4, 4, 4), vector3d(4, 4, 4), vector3d(0, 1, 0), vector3d(0, 0, 1)},
      // Up along the view still gives an orthonormal frame.
      {vector3d(0, 1, 0), vector3d(0, 9, 0), vector3d(0, 1, 0), vector3d(0, 1, 0)},
      {vector3d(2, 0, 0), vector3d(2, 0, -3), vector3d(0, 0, 0), vector3d(0, 0, -1)},
  };
  for (const look_case& c : cases) {
    matrix4x4 m;
    view_matrix_look_at(m, c.eye, c.target, c.up);
    // The eye maps to the origin and a point ahead of it onto +z.
    expect_near(apply(m, c.eye), vector3d(0, 0, 0));
    expect_near(apply(m, vector3d_add_scaled(c.eye, c.forward, 2.0f)), vector3d(0, 0, 2));
    // Rows of the rotation are orthonormal, and right-handed.
    const vector3d x(m.m[0][0], m.m[1][0], m.m[2][0]), y(m.m[0][1], m.m[1][1], m.m[2][1]),
        z(m.m[0][2], m.m[1][2], m.m[2][2]);
    EXPECT_NEAR(x.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(y.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(vector3d_dot(x, y), 0.0f, 1e-5f);
    EXPECT_NEAR(vector3d_dot(y, z), 0.0f, 1e-5f);
    expect_near(vector3d_cross(y, z), x);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);
  }
  // With a usable up, the view's y axis follows it.
  matrix4x4 m;
  view_matrix_look_at(m, vector3d(0, 0, 0), vector3d(0, 0, 5), vector3d(0, 3, 1));
  expect_near(apply(m, vector3d(0, 1, 0)), vector3d(0, 1, 0));
}

TEST(matrix_builders, PoFromYawLaysTheAxesOnTheGround) {
  for (float yaw : {0.0f, 0.7f, -2.0f, 3.14159265f}) {
    matrix4x4 m;
    po_from_yaw(yaw_placement{0xDEADBEEFu, yaw, 1, 2, 3}, m);
    EXPECT_NEAR(m.m[0][0], std::cos(yaw), 1e-4f);
    EXPECT_NEAR(m.m[0][2], std::sin(yaw), 1e-4f);
    EXPECT_NEAR(m.m[2][0], -std::sin(yaw), 1e-4f);
    EXPECT_NEAR(m.m[2][2], std::cos(yaw), 1e-4f);
    EXPECT_EQ(m.m[1][1], 1.0f);
    EXPECT_EQ(m.m[0][1], 0.0f);
    expect_near(vector3d(m.m[3][0], m.m[3][1], m.m[3][2]), vector3d(1, 2, 3));
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

}  // namespace
