/*
 * Checks the three routines against hand-worked cases and by carrying points, since a composed
 * matrix must move a point as its parts do in turn. Most operands come from one builder of rigid
 * transforms, as the relative transform inverts its parent by transposing it. Both matrix routines
 * also run with the output aliasing an input and must then give the very same floats as with a
 * separate output.
 */
#include "core/math/transform_routines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The axis must be of unit length for the result to be rigid; (0.6, 0, 0.8) qualifies, as 0.36 +
// 0.64 = 1.
matrix4x4 rigid(const vector3d& axis, float angle, const vector3d& position) {
  matrix4x4 m;
  m.set_identity();
  m.set_rotation_about_axis(axis, angle);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

void expect_matrix(const matrix4x4& got, const matrix4x4& want, float tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << "row " << r << " column " << c;
}

// p x m for a point (w 1).
vector3d carry(const vector3d& p, const matrix4x4& m) {
  // Row-vector convention: each output component is p dotted with a column of m, plus the position
  // row. Column 3 is never read, so a stray w there cannot affect the result.
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

TEST(TransformRoutines, RelativeTransformCases) {
  matrix4x4 identity;
  identity.set_identity();
  const matrix4x4 turned = rigid(vector3d(0.6f, 0.0f, 0.8f), 0.7f, vector3d(1, 2, 3));
  // A quarter turn about z at (5, 0, 0), and a child 2 along the parent's x.
  matrix4x4 quarter;
  quarter.set_identity();
  quarter.m[0][0] = 0.0f, quarter.m[0][1] = 1.0f;
  quarter.m[1][0] = -1.0f, quarter.m[1][1] = 0.0f;
  quarter.m[3][0] = 5.0f;
  matrix4x4 child_of_quarter;
  child_of_quarter.set_identity();
  child_of_quarter.m[3][0] = 5.0f, child_of_quarter.m[3][1] = 2.0f;
  matrix4x4 expected_in_quarter;
  // The offset (5, 2, 0) - (5, 0, 0) = (0, 2, 0) dotted with the parent's x axis (0, 1, 0) gives
  // 2, and with its y axis (-1, 0, 0) gives 0. The child's own x axis (1, 0, 0) becomes (0, -1, 0)
  // by the same dots.
  expected_in_quarter.set_identity();
  expected_in_quarter.m[0][0] = 0.0f, expected_in_quarter.m[0][1] = -1.0f;
  expected_in_quarter.m[1][0] = 1.0f, expected_in_quarter.m[1][1] = 0.0f;
  expected_in_quarter.m[3][0] = 2.0f;
  struct {
    const char* name;
    matrix4x4 child, parent, want;
  } cases[] = {
      {"a transform in its own frame is the identity", turned, turned, identity},
      {"an identity parent gives the child", turned, identity, turned},
      {"a quarter turn at (5, 0, 0)", child_of_quarter, quarter, expected_in_quarter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    matrix4x4 out;
    transform_relative_to(out, c.child, c.parent);
    expect_matrix(out, c.want, 1e-6f);
  }
}

TEST(TransformRoutines, RelativeTransformCarriedByTheParentGivesTheChildBack) {
  const matrix4x4 parent = rigid(vector3d(0.0f, 0.6f, 0.8f), -1.3f, vector3d(-4, 7, 0.5f));
  matrix4x4 child = rigid(vector3d(1, 0, 0), 0.4f, vector3d(3, -1, 2));
  child.m[0][3] = 9.0f;  // a stray w is not carried over
  matrix4x4 relative;
  transform_relative_to(relative, child, parent);
  EXPECT_EQ(relative.m[0][3], 0.0f);
  EXPECT_EQ(relative.m[3][3], 1.0f);
  const vector3d p(0.25f, -2.0f, 1.5f);
  const vector3d direct = carry(p, child);
  // relative is child x inverse(parent), so going through relative and then parent cancels the
  // inverse and must land where child alone puts the point.
  const vector3d twice = carry(carry(p, relative), parent);
  EXPECT_NEAR(twice.x, direct.x, 1e-5f);
  EXPECT_NEAR(twice.y, direct.y, 1e-5f);
  EXPECT_NEAR(twice.z, direct.z, 1e-5f);
  // The output may be the child itself.
  transform_relative_to(child, child, parent);
  // Zero tolerance holds because both calls do the same arithmetic on the same inputs; a routine
  // that wrote into out while still reading child would differ here.
  expect_matrix(child, relative, 0.0f);
}

TEST(TransformRoutines, RotationProductIsTheSecondRotationFollowedByTheFirst) {
  const matrix4x4 a = rigid(vector3d(0, 0, 1), 0.9f, vector3d(7, 7, 7));
  const matrix4x4 b = rigid(vector3d(1, 0, 0), -0.5f, vector3d(8, 8, 8));
  matrix4x4 out;
  // A marker value in all 16 entries shows which ones the routine writes and which it leaves
  // alone.
  for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = 42.0f;
  rotation_product(out, a, b);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(out.m[3][c], 42.0f) << "the position row is the caller's";
  for (int r = 0; r < 3; ++r) EXPECT_EQ(out.m[r][3], 0.0f);
  // The position row still holds the marker, which carry would add to the point, so it is cleared
  // before out is used.
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
  // Copies without their positions, so that the comparison below involves the rotations alone.
  matrix4x4 a_turn = a, b_turn = b;
  a_turn.m[3][0] = a_turn.m[3][1] = a_turn.m[3][2] = 0.0f;
  b_turn.m[3][0] = b_turn.m[3][1] = b_turn.m[3][2] = 0.0f;
  const vector3d v(1.0f, -2.0f, 0.5f);
  // b's turn is applied first and a's second, the order the product has to reproduce; swapping
  // them gives another point, as the two axes differ.
  const vector3d want = carry(carry(v, b_turn), a_turn);
  const vector3d got = carry(v, out);
  EXPECT_NEAR(got.x, want.x, 1e-6f);
  EXPECT_NEAR(got.y, want.y, 1e-6f);
  EXPECT_NEAR(got.z, want.z, 1e-6f);
  // The destination may be one of the operands.
  matrix4x4 in_place = a;
  rotation_product(in_place, in_place, b);
  // Row 3 is left out: in_place still has a's position there, while out's was cleared above.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(in_place.m[r][c], out.m[r][c]);
}

TEST(TransformRoutines, RejectionCases) {
  // Makes (s, s, 0) a unit vector. For v = (1, 0, 0) the dot product is s, and s * s = 0.5 is
  // taken from x and y, leaving (0.5, -0.5, 0).
  const float s = std::sqrt(0.5f);
  struct {
    const char* name;
    vector3d v, d, want;
  } cases[] = {
      {"parallel to d", vector3d(0, -3, 0), vector3d(0, 1, 0), vector3d(0, 0, 0)},
      {"perpendicular to d", vector3d(2, 0, -5), vector3d(0, 1, 0), vector3d(2, 0, -5)},
      {"the part along d goes", vector3d(1, 2, 3), vector3d(0, 1, 0), vector3d(1, 0, 3)},
      {"a diagonal direction", vector3d(1, 0, 0), vector3d(s, s, 0), vector3d(0.5f, -0.5f, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vector3d out;
    vector_reject(out, c.v, c.d);
    EXPECT_NEAR(out.x, c.want.x, 1e-6f);
    EXPECT_NEAR(out.y, c.want.y, 1e-6f);
    EXPECT_NEAR(out.z, c.want.z, 1e-6f);
  }
}

}  // namespace
