#include "core/math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/scalar/fast_math.h"

namespace {

void expect_row(const matrix4x4& m, int row, float x, float y, float z, float w, float tolerance = 0.0f) {
  EXPECT_NEAR(m.m[row][0], x, tolerance) << "row " << row;
  EXPECT_NEAR(m.m[row][1], y, tolerance) << "row " << row;
  EXPECT_NEAR(m.m[row][2], z, tolerance) << "row " << row;
  EXPECT_NEAR(m.m[row][3], w, tolerance) << "row " << row;
}

matrix4x4 filled(float start) {
  matrix4x4 m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = start + static_cast<float>(i);
  return m;
}

// A rigid transform: 90 degrees about y (x axis -> -z), then moved.
matrix4x4 rigid() {
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(5, 6, 7));
  return m;
}

vector3d transform_point(const matrix4x4& m, const vector3d& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

TEST(Matrix4x4, IdentityAndBuilders) {
  matrix4x4 m = filled(1);
  m.set_identity();
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 3, 0, 0, 0, 1);

  const float twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  matrix4x4_from_rows(m, twelve);
  expect_row(m, 1, 4, 5, 6, 0);
  expect_row(m, 3, 10, 11, 12, 0);  // the position's w is 0 too

  matrix4x4_from_axes_and_position(m, vector4(1, 0, 0, 9), vector4(0, 1, 0, 9), vector4(0, 0, 1, 9),
                                   vector3d(4, 5, 6));
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 3, 4, 5, 6, 1);

  matrix4x4_translation(m, vector3d(1, 2, 3));
  expect_row(m, 2, 0, 0, 1, 0);
  expect_row(m, 3, 1, 2, 3, 1);

  matrix4x4_set_scale(m, vector3d(2, 3, 4));
  expect_row(m, 1, 0, 3, 0, 0);
  expect_row(m, 3, 0, 0, 0, 1);
}

// from_rows keeps every w as given (unlike matrix4x4_from_rows, which
// forces them to 0); set_identity_all leaves nothing of what was there.
TEST(Matrix4x4, FromRowsKeepsTheFourWsAndIdentityAllClearsEverything) {
  matrix4x4 m;
  m.from_rows(vector4(1, 2, 3, 4), vector4(5, 6, 7, 8), vector4(9, 10, 11, 12), vector4(13, 14, 15, 16));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], float(r * 4 + c + 1)) << r << "," << c;
  m.set_identity_all();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST(Matrix4x4, Copies) {
  const matrix4x4 src = filled(1);
  matrix4x4 out = filled(100);
  matrix4x4_copy_affine(out, src);
  expect_row(out, 0, 1, 2, 3, 0);
  expect_row(out, 3, 13, 14, 15, 1);
  float sixteen[16];
  matrix4x4_copy_affine(sixteen, src);
  EXPECT_EQ(sixteen[3], 0.0f);
  EXPECT_EQ(sixteen[15], 1.0f);

  out = filled(100);
  matrix3x4_copy(out, src);  // three rows whole, w included; row 3 stays
  expect_row(out, 0, 1, 2, 3, 4);
  expect_row(out, 2, 9, 10, 11, 12);
  expect_row(out, 3, 112, 113, 114, 115);

  matrix4x4_rotation_only(out, src);
  expect_row(out, 2, 9, 10, 11, 12);  // w kept
  expect_row(out, 3, 0, 0, 0, 1);
  matrix4x4_rotation_from_rows(out, src);
  expect_row(out, 2, 9, 10, 11, 0);
  expect_row(out, 3, 0, 0, 0, 1);

  out = filled(100);
  out.copy_axes(src);
  expect_row(out, 1, 5, 6, 7, 0);
  expect_row(out, 3, 112, 113, 114, 115);  // position row left alone

  matrix4x4_assign(out, src);
  expect_row(out, 3, 13, 14, 15, 16);
}

// The copy through a temporary ends with the source in the destination,
// whether the two are apart or the same matrix (the temporary never shows).
TEST(Matrix4x4, CopyViaTempGivesTheSource) {
  const matrix4x4 src = filled(1);
  matrix4x4 out = filled(100);
  EXPECT_EQ(&matrix_copy_via_temp(src, out), &out);
  for (int row = 0; row < 4; ++row) expect_row(out, row, 1 + 4 * row, 2 + 4 * row, 3 + 4 * row, 4 + 4 * row);
  matrix4x4 same = filled(-8);
  matrix_copy_via_temp(same, same);
  for (int row = 0; row < 4; ++row) expect_row(same, row, -8 + 4 * row, -7 + 4 * row, -6 + 4 * row, -5 + 4 * row);
}

TEST(Matrix4x4, TranslateAndAddPosition) {
  matrix4x4 m = filled(0);
  matrix4x4_translate(m, vector4(1, 1, 1, 1));
  expect_row(m, 3, 13, 14, 15, 16);
  matrix4x4_add_position(m, vector3d(1, 2, 3));
  expect_row(m, 3, 14, 16, 18, 1);
}

TEST(Matrix4x4, TransposeInPlace) {
  matrix4x4 m = filled(0);
  matrix4x4_transposed(m, m);
  expect_row(m, 0, 0, 4, 8, 12);
  expect_row(m, 3, 3, 7, 11, 15);
}

TEST(Matrix4x4, MultiplyFull) {
  matrix4x4 a = filled(1), b = filled(0);
  matrix4x4_multiply_full(a, b);
  // Row 0 of a is (1, 2, 3, 4); column 0 of b is (0, 4, 8, 12).
  EXPECT_EQ(a.m[0][0], 1 * 0 + 2 * 4 + 3 * 8 + 4 * 12);
  EXPECT_EQ(a.m[3][3], 13 * 3 + 14 * 7 + 15 * 11 + 16 * 15);
}

TEST(Matrix4x4, MultiplyAffine) {
  matrix4x4 a = rigid();
  matrix4x4 b;
  matrix4x4_translation(b, vector3d(1, 1, 1));
  b.m[0][3] = 2;  // a w column that shows in the position's w
  matrix4x4 out = filled(50);
  matrix4x4_multiply_affine(out, a, b);
  expect_row(out, 0, 0, 0, -1, 53);  // w of rows 0-2 not written
  expect_row(out, 3, 6, 7, 8, 5 * 2 + 1);
  matrix4x4_multiply(a, a, b);  // through copies, so out may be an argument
  expect_row(a, 0, 0, 0, -1, 0);
  expect_row(a, 3, 6, 7, 8, 1);
}

TEST(Matrix4x4, Inverses) {
  const matrix4x4 m = rigid();
  matrix4x4 inverse = filled(50);
  matrix4x4_fast_inverse(inverse, m);
  expect_row(inverse, 0, 0, 0, 1, 53);      // w not written
  expect_row(inverse, 3, 7, -6, -5, -65);    // last element negated where it lies
  matrix4x4_orthonormal_inverse(inverse, m);
  expect_row(inverse, 0, 0, 0, 1, 0);
  expect_row(inverse, 3, 7, -6, -5, 1);
  vector3d p = transform_point(m, vector3d(1, 2, 3));
  vector3d back = transform_point(inverse, p);
  EXPECT_FLOAT_EQ(back.x, 1.0f);
  EXPECT_FLOAT_EQ(back.y, 2.0f);
  EXPECT_FLOAT_EQ(back.z, 3.0f);
  matrix4x4 self = m;
  matrix4x4_orthonormal_inverse(self, self);
  expect_row(self, 3, 7, -6, -5, 1);
}

TEST(Matrix4x4, FacingUp) {
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0, 0, 5), vector3d(0, 2, 0), vector3d(1, 2, 3));
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 1, 0, 1, 0, 0);
  expect_row(m, 2, 0, 0, 1, 0);
  expect_row(m, 3, 1, 2, 3, 1);
  // A facing not perpendicular to up: z is re-derived from x and y.
  m.set_from_facing_up_v4(vector3d(1, 1, 0), vector3d(0, 1, 0), vector4(0, 0, 0, 7));
  expect_row(m, 0, 0, 0, -1, 0, 1e-6f);
  expect_row(m, 2, 1, 0, 0, 0, 1e-6f);
  expect_row(m, 3, 0, 0, 0, 1);
}

TEST(Matrix4x4, LookAt) {
  matrix4x4 m;
  matrix4x4_translation(m, vector3d(1, 1, 1));
  matrix4x4_look_at(m, vector3d(1, 11, 1));  // straight above
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 1, 0, 0, -1, 0);
  expect_row(m, 2, 0, 1, 0, 0);
  expect_row(m, 3, 1, 1, 1, 1);
  matrix4x4_look_at(m, 1, -9, 1);  // straight below
  expect_row(m, 1, 0, 0, 1, 0);
  expect_row(m, 2, 0, -1, 0, 0);
  matrix4x4_look_at(m, 11, 1, 1);  // along +x
  expect_row(m, 2, 1, 0, 0, 0, 1e-6f);
  expect_row(m, 0, 0, 0, -1, 0, 1e-6f);
  expect_row(m, 1, 0, 1, 0, 0, 1e-6f);
}

TEST(Matrix4x4, AxisAngle) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(0, 1, 0), pi / 2.0f);
  // A quarter turn about y takes x to -z in row-vector form.
  expect_row(m, 0, 0, 0, -1, 0, 2e-5f);
  expect_row(m, 2, 1, 0, 0, 0, 2e-5f);
  expect_row(m, 3, 0, 0, 0, 1);
  matrix4x4_from_axis_angle(m, vector3d(1, 0, 0), 0.0f);
  expect_row(m, 0, 1, 0, 0, 0, 1e-6f);
  expect_row(m, 1, 0, 1, 0, 0, 2e-6f);
  expect_row(m, 2, 0, 0, 1, 0, 2e-6f);

  vector4 rows[3];
  matrix4x4 axis_angle;
  matrix4x4_from_axis_angle(axis_angle, vector3d(0.6f, 0.0f, 0.8f), 1.1f);
  rotation_about_axis(rows, vector4(0.6f, 0.0f, 0.8f, 0.0f), 1.1f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].x, axis_angle.m[i][0]);
    EXPECT_EQ(rows[i].y, axis_angle.m[i][1]);
    EXPECT_EQ(rows[i].z, axis_angle.m[i][2]);
    EXPECT_EQ(rows[i].w, 0.0f);
  }

  matrix4x4 z = filled(9);
  matrix4x4_set_rotation_about_neg_z(z, pi / 2.0f);
  matrix4x4 expected;
  matrix4x4_from_axis_angle(expected, vector3d(0, 0, -1), pi / 2.0f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(z.m[i][j], expected.m[i][j]) << i << j;
  expect_row(z, 0, 0, -1, 0, 0, 2e-5f);
}

}  // namespace

namespace {

TEST(Matrix4x4Orthonormalize, ScaledAxesBecomeTheIdentityRotation) {
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(2, 0, 0), vector3d(0, 3, 0), vector3d(0, 0, 5), vector3d(4, 5, 6));
  m.m[0][3] = 7.0f;  // a stray w goes too
  matrix4x4_orthonormalize(m);
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 1, 0, 1, 0, 0);
  expect_row(m, 2, 0, 0, 1, 0);
  expect_row(m, 3, 4, 5, 6, 1);
}

TEST(Matrix4x4Orthonormalize, KeepsTheXDirectionAndTheXYPlane) {
  // A skewed frame: y leans towards x, and z points the wrong way (left
  // handed). x keeps its direction, y is straightened within the x-y
  // plane, and z is rebuilt from them, whatever it was.
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(0, 0, 4), vector3d(0, 2, 1), vector3d(9, 9, 9), vector3d(1, 2, 3));
  matrix4x4_orthonormalize(m);
  const float e = 1e-6f;
  expect_row(m, 0, 0, 0, 1, 0, e);
  expect_row(m, 1, 0, 1, 0, 0, e);
  expect_row(m, 2, -1, 0, 0, 0, e);
  expect_row(m, 3, 1, 2, 3, 1);
}

TEST(Matrix4x4Orthonormalize, TheThirdAxisFormKeepsZAndTheYZPlane) {
  // The same skewed, left-handed frame seen from z: z keeps its direction,
  // y is straightened within the y-z plane and x is rebuilt as y x z.
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(9, 9, 9), vector3d(0, 2, 1), vector3d(0, 0, 4), vector3d(1, 2, 3));
  m.m[2][3] = 7.0f;
  matrix4x4_orthonormalize_keep_z(m);
  const float e = 1e-6f;
  expect_row(m, 0, 1, 0, 0, 0, e);
  expect_row(m, 1, 0, 1, 0, 0, e);
  expect_row(m, 2, 0, 0, 1, 0, e);
  expect_row(m, 3, 1, 2, 3, 1);
}

TEST(Matrix4x4Orthonormalize, ParallelAxesGiveZeroRowsRatherThanNaN) {
  matrix4x4 m;
  matrix4x4_from_vectors(m, vector3d(3, 0, 0), vector3d(-1, 0, 0), vector3d(0, 0, 1), vector3d(0, 0, 0));
  matrix4x4_orthonormalize(m);
  expect_row(m, 0, 1, 0, 0, 0);
  expect_row(m, 1, 0, 0, 0, 0);
  expect_row(m, 2, 0, 0, 0, 0);
}

}  // namespace

namespace {

vector3d row_times(const vector3d& v, const matrix4x4& m) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Built with angle a, the matrix turns a row vector by -a about the axis;
// built with -a it turns by a by the right-hand rule. The axis need not be
// unit length.
TEST(Matrix4x4SetRotationAboutAxis, TurnsByTheNegatedAngle) {
  const float q = 1.5707964f;
  struct row {
    vector3d axis;
    float angle;
    vector3d in, out;
  } rows[] = {
      {{0, 1, 0}, q, {1, 0, 0}, {0, 0, 1}},     // -90 about y: x -> +z
      {{0, 1, 0}, -q, {1, 0, 0}, {0, 0, -1}},   // +90 about y: x -> -z
      {{0, 0, 2}, -q, {1, 0, 0}, {0, 1, 0}},    // +90 about z: x -> y
      {{3, 0, 0}, -q, {0, 1, 0}, {0, 0, 1}},    // +90 about x: y -> z
      {{0, 1, 0}, 0.0f, {0.3f, -2, 5}, {0.3f, -2, 5}},
  };
  for (const row& r : rows) {
    matrix4x4 m = filled(9);
    m.set_rotation_about_axis(r.axis, r.angle);
    const vector3d v = row_times(r.in, m);
    EXPECT_NEAR(v.x, r.out.x, 1e-5f);
    EXPECT_NEAR(v.y, r.out.y, 1e-5f);
    EXPECT_NEAR(v.z, r.out.z, 1e-5f);
    expect_row(m, 3, 0, 0, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.m[i][3], 0.0f);
  }
}

// The copy form takes its vectors by value: rows of the matrix itself may be
// passed, and the result is set_from_facing_up's.
TEST(Matrix4x4SetFromFacingUpCopy, SameFrameEvenFromItsOwnRows) {
  matrix4x4 expected;
  expected.set_from_facing_up(vector3d(1, 0, 1), vector3d(0, 2, 0), vector3d(4, 5, 6));
  matrix4x4 m;
  m.set_from_facing_up_copy(vector3d(1, 0, 1), vector3d(0, 2, 0), vector3d(4, 5, 6));
  for (int i = 0; i < 4; ++i) expect_row(m, i, expected.m[i][0], expected.m[i][1], expected.m[i][2], expected.m[i][3]);
  expect_row(m, 1, 0, 1, 0, 0, 1e-6f);
  expect_row(m, 3, 4, 5, 6, 1);

  // Re-facing a frame along its own x row, keeping its y row and position.
  matrix4x4 self = m;
  const vector3d x(self.m[0][0], self.m[0][1], self.m[0][2]);
  const vector3d& facing = *reinterpret_cast<const vector3d*>(&self.m[0][0]);
  const vector3d& up = *reinterpret_cast<const vector3d*>(&self.m[1][0]);
  const vector3d& at = *reinterpret_cast<const vector3d*>(&self.m[3][0]);
  self.set_from_facing_up_copy(facing, up, at);
  matrix4x4 want;
  want.set_from_facing_up(x, vector3d(0, 1, 0), vector3d(4, 5, 6));
  for (int i = 0; i < 4; ++i) expect_row(self, i, want.m[i][0], want.m[i][1], want.m[i][2], want.m[i][3], 1e-6f);
}

}  // namespace

namespace {

TEST(Matrix4x4MultiplyRotation, TurnsTheAxesAndThePositionByBsRotationOnly) {
  // a: axes scaled by 2 at (1, 2, 3); b: a quarter about y, moved and with
  // non-zero w entries that must not count.
  matrix4x4 a;
  matrix4x4_from_vectors(a, vector3d(2, 0, 0), vector3d(0, 2, 0), vector3d(0, 0, 2), vector3d(1, 2, 3));
  matrix4x4 b = rigid();
  b.m[0][3] = 7.0f;
  b.m[3][3] = 4.0f;
  matrix4x4 out;
  matrix4x4_multiply_rotation(out, a, b);
  expect_row(out, 0, 0, 0, -2, 0);
  expect_row(out, 1, 0, 2, 0, 0);
  expect_row(out, 2, 2, 0, 0, 0);
  expect_row(out, 3, 3, 2, -1, 1);  // (1, 2, 3) turned: x -> -z, z -> x
  matrix4x4_multiply_rotation(a, a, b);  // in place
  for (int i = 0; i < 4; ++i) expect_row(a, i, out.m[i][0], out.m[i][1], out.m[i][2], out.m[i][3]);
}

TEST(Matrix4x4ComposeOffset, AxesMultiplyAndTheOffsetIsAddedUnturned) {
  matrix4x4 m = rigid();  // a quarter about y at (5, 6, 7)
  matrix4x4 d;
  matrix4x4_from_vectors(d, vector3d(0, 1, 0), vector3d(-1, 0, 0), vector3d(0, 0, 1), vector3d(1, 0, 0));
  matrix4x4 axes;
  matrix4x4_multiply_rotation(axes, m, d);
  matrix4x4_compose_offset(m, d);
  for (int i = 0; i < 3; ++i) expect_row(m, i, axes.m[i][0], axes.m[i][1], axes.m[i][2], 0.0f);
  expect_row(m, 3, 6, 6, 7, 1);
}

TEST(Matrix4x4, FourByThreeKeepsTheFirstThreeColumnsRowByRow) {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 10 + c);
  float out[4][3];
  matrix4x3_from_matrix4x4(out, m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[r][c], static_cast<float>(r * 10 + c)) << r << " " << c;
}

}  // namespace

namespace {

TEST(Matrix4x4RotateAboutNegativeX, TurnsTheAxesAndKeepsThePositionRow) {
  // A frame turned a quarter about y, at (5, 6, 7), then tilted a quarter
  // about -x: its axes go through the rotation, its position stays.
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(0, 1, 0), pi / 2.0f);
  m.m[3][0] = 5.0f;
  m.m[3][1] = 6.0f;
  m.m[3][2] = 7.0f;
  matrix4x4 tilt;
  matrix4x4_set_rotation_about_neg_x(tilt, pi / 2.0f);
  matrix4x4 expected = m;
  matrix4x4_multiply_full(expected, tilt);
  matrix4x4_rotate_about_negative_x(m, pi / 2.0f);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], expected.m[i][j], 1e-6f) << i << j;
    EXPECT_EQ(m.m[i][3], 0.0f);
  }
  expect_row(m, 3, 5, 6, 7, 1);
  // The identity tilted: y goes to -z (the turn about -x lifts y away from +z).
  matrix4x4 id;
  id.set_identity();
  matrix4x4_rotate_about_negative_x(id, pi / 2.0f);
  expect_row(id, 1, 0, 0, -1, 0, 2e-5f);
  expect_row(id, 3, 0, 0, 0, 1);
}

}  // namespace

namespace {

matrix4x4 counting(float from) {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = from + static_cast<float>(r * 4 + c);
  return m;
}

TEST(Matrix4x4, AddSubtractAndBlendElementByElement) {
  const matrix4x4 a = counting(1.0f), b = counting(11.0f);
  matrix4x4 out;
  matrix4x4_add(out, a, b);
  expect_row(out, 2, 1 + 8 + 11 + 8, 1 + 9 + 11 + 9, 1 + 10 + 11 + 10, 1 + 11 + 11 + 11);
  matrix4x4_subtract(out, b, a);
  for (int r = 0; r < 4; ++r) expect_row(out, r, 10, 10, 10, 10);
  struct row {
    float t, first;
  };
  // Half way is the mean; outside 0..1 the ends exactly.
  for (const row& r : {row{0.5f, 6.0f}, row{-1.0f, 1.0f}, row{0.0f, 1.0f}, row{2.0f, 11.0f}, row{1.0f, 11.0f},
                       row{0.25f, 3.5f}}) {
    matrix4x4_blend(a, b, out, r.t);
    EXPECT_EQ(out.m[0][0], r.first) << r.t;
    EXPECT_EQ(out.m[3][3], r.first + 15.0f) << r.t;
  }
  matrix4x4 in_place = a;
  matrix4x4_add(in_place, in_place, b);
  EXPECT_EQ(in_place.m[1][1], 6.0f + 16.0f) << "out may be a";
}

TEST(FastTan, FollowsTheTangentThroughTheFourCosines) {
  for (float x : {0.0f, 0.3f, -0.7f, 1.2f, 2.5f}) EXPECT_NEAR(fast_tan(x), std::tan(x), 2e-4f * (1 + std::fabs(std::tan(x)))) << x;
}

}  // namespace
