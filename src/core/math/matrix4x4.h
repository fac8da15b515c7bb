// 4x4 float matrix in row-vector convention: rows 0-2 are the x, y and z
// axes (w 0), row 3 the position (w 1); a point transforms as
// p' = p.x * row0 + p.y * row1 + p.z * row2 + row3.
#pragma once

#include "core/math/vector3d.h"
#include "core/math/vector4.h"

struct matrix4x4 {
  float m[4][4];  // m[row][column]; column 3 is the w column

  // Left uninitialised, so a matrix inside loaded data keeps its bytes.
  matrix4x4() = default;

  void set_identity();
  // set_identity already writes all sixteen elements; the second name is the
  // one the combat code uses.
  void set_identity_all() { set_identity(); }
  // The four rows as given, w included.
  matrix4x4& from_rows(const vector4& x, const vector4& y, const vector4& z, const vector4& position);
  // Rows 0-2 from the source's rows 0-2 with w 0; the position row stays.
  void copy_axes(const matrix4x4& source);
  void copy_axes(const vector4* rows);
  // Orthonormal frame: y = unit(up), x = unit(y x unit(facing)), z = x x y,
  // position row (P, 1).
  void set_from_facing_up(const vector3d& facing, const vector3d& up, const vector3d& position);
  void set_from_facing_up_v4(const vector3d& facing, const vector3d& up, const vector4& position);
  // The same frame from copies of the three vectors, so they may be rows of
  // this very matrix.
  matrix4x4& set_from_facing_up_copy(vector3d facing, vector3d up, vector3d position);
  // The rotation by -angle about the (normalised) axis, position row
  // (0, 0, 0, 1): a row vector times the matrix built with -a turns by a
  // about the axis by the right-hand rule.
  matrix4x4& set_rotation_about_axis(const vector3d& axis, float angle);
};

static_assert(sizeof(matrix4x4) == 64);

// The rotation part of a matrix on its own: three 16-byte rows, w 0.
struct rotation_block {
  vector4 rows[3];
};
static_assert(sizeof(rotation_block) == 48);

rotation_block rotation_block_from_rows(const vector4& r0, const vector4& r1, const vector4& r2);
rotation_block rotation_block_copy(const rotation_block& source);

matrix4x4& matrix4x4_copy(matrix4x4& out, const matrix4x4& in);
// The copy through a temporary (set to the identity, then to the source):
// the destination ends equal to the source, the same matrix included.
matrix4x4& matrix_copy_via_temp(const matrix4x4& source, matrix4x4& destination);
// The sixteen floats assigned one by one.
matrix4x4& matrix4x4_assign(matrix4x4& out, const matrix4x4& in);
// Copies whose w column becomes (0, 0, 0, 1).
matrix4x4& matrix4x4_copy_affine(matrix4x4& out, const matrix4x4& in);
// Rows 0-2 of a matrix, whole (48 bytes); row 3 of the destination stays.
// (A matrix is only 4-aligned, so this is no copy of three vector4.)
inline void matrix3x4_copy(matrix4x4& destination, const matrix4x4& source) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) destination.m[r][c] = source.m[r][c];
}
matrix4x4& matrix4x4_copy_affine(matrix4x4& out, const float* sixteen);
float* matrix4x4_copy_affine(float* sixteen, const matrix4x4& in);
// Rows 0-2 as they are, row 3 = (0, 0, 0, 1).
matrix4x4& matrix4x4_rotation_only(matrix4x4& out, const matrix4x4& in);
// Rows 0-2 with w 0, row 3 = (0, 0, 0, 1).
matrix4x4& matrix4x4_rotation_from_rows(matrix4x4& out, const matrix4x4& in);

// Three axes (w 0) and a position (w 1).
matrix4x4& matrix4x4_from_vectors(matrix4x4& out, const vector3d& x_axis, const vector3d& y_axis,
                                  const vector3d& z_axis, const vector3d& position);
// Twelve floats: three axes and a position, every w 0 (the position's too).
matrix4x4& matrix4x4_from_rows(matrix4x4& out, const float* twelve);
// The other way: the first three columns of each of the four rows, in row
// order (the w column dropped).
void matrix4x3_from_matrix4x4(float out[4][3], const matrix4x4& in);
// Axis rows with w forced 0 and a position with w 1.
matrix4x4& matrix4x4_from_axes_and_position(matrix4x4& out, const vector4& x_axis, const vector4& y_axis,
                                            const vector4& z_axis, const vector3d& position);
// Identity axes at the position.
matrix4x4& matrix4x4_translation(matrix4x4& out, const vector3d& position);
matrix4x4& matrix4x4_set_scale(matrix4x4& out, const vector3d& scale);
// Adds the offset to all four floats of row 3.
matrix4x4& matrix4x4_translate(matrix4x4& m, const vector4& offset);
// Adds to the position's x, y, z; its w becomes 1.
matrix4x4& matrix4x4_add_position(matrix4x4& m, const vector3d& offset);

matrix4x4& matrix4x4_transposed(matrix4x4& out, const matrix4x4& in);

// Element by element; out may be a or b.
matrix4x4& matrix4x4_add(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
matrix4x4& matrix4x4_subtract(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
// a at t <= 0, b at t >= 1, else a + (b - a) x t element by element. The
// camera blends between poses with it.
void matrix4x4_blend(const matrix4x4& a, const matrix4x4& b, matrix4x4& out, float t);

// m = m x b over all sixteen elements.
matrix4x4& matrix4x4_multiply_full(matrix4x4& m, const matrix4x4& b);
// Affine product a x b; the w column of out's rows 0-2 is not written, and
// out's position w is a.position.xyz . (b's w column of rows 0-2) + b[3][3].
// out must not be a or b.
matrix4x4& matrix4x4_multiply_affine(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
// The affine product through copies of both arguments (out may be either),
// with the w column (0, 0, 0, 1).
matrix4x4& matrix4x4_multiply(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);

// out = a x R over all sixteen terms, R being b's rotation rows with w 0 and
// the row (0, 0, 0, 1): a's position is kept, its axes turned. out may be a
// or b.
matrix4x4& matrix4x4_multiply_rotation(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
// m's axes become m's axes x d's axes; m's position becomes m's position +
// d's position (w 1): d's offset is added unturned.
matrix4x4& matrix4x4_compose_offset(matrix4x4& m, const matrix4x4& d);

// Rebuilds the three axis rows as a right-handed orthonormal frame that
// keeps the direction of x and the plane of x and y: x = unit(x),
// z = unit(x cross y), y = z cross x, each with w 0. The position row stays.
// With a zero x, or an x parallel to y, there is no plane to build from:
// y and z come out zero.
matrix4x4& matrix4x4_orthonormalize(matrix4x4& m);
// The same rebuild keeping the direction of z instead: z = unit(z),
// y = unit(y - (y . z) z), x = y cross z, each with w 0. The position row
// stays. Removes a scale from the axes without turning the z axis.
matrix4x4& matrix4x4_orthonormalize_keep_z(matrix4x4& m);

// Inverse of an orthonormal affine matrix: the transposed 3x3 and the
// position -p x (transposed 3x3). The w entries of out's rows 0-2 are not written
// and out's last element is negated where it lies.
matrix4x4& matrix4x4_fast_inverse(matrix4x4& out, const matrix4x4& in);
// The same inverse with the w column (0, 0, 0, 1).
matrix4x4& matrix4x4_orthonormal_inverse(matrix4x4& out, const matrix4x4& in);

// Turns the axes of m to face the target from m's position (which stays);
// the y row is kept close to world up, and a target straight above or below
// gives a fixed frame.
matrix4x4& matrix4x4_look_at(matrix4x4& m, const vector3d& target);
matrix4x4& matrix4x4_look_at(matrix4x4& m, float x, float y, float z);

// Rotation by angle (radians) about a unit axis, position row (0, 0, 0, 1).
matrix4x4& matrix4x4_from_axis_angle(matrix4x4& out, const vector3d& axis, float angle);
// The three rotation rows (w 0) of the same rotation, for copy_axes.
vector4* rotation_about_axis(vector4* rows, const vector4& axis, float angle);
// The rotation about (0, 0, -1), position row (0, 0, 0, 1).
matrix4x4& matrix4x4_set_rotation_about_neg_z(matrix4x4& out, float angle);
// The rotation about (-1, 0, 0), position row (0, 0, 0, 1).
matrix4x4& matrix4x4_set_rotation_about_neg_x(matrix4x4& out, float angle);
// m = m x (the rotation about (-1, 0, 0)): the axes turned, the position
// row kept and the w column (0, 0, 0, 1). The zoom map tilts its camera so.
matrix4x4& matrix4x4_rotate_about_negative_x(matrix4x4& m, float angle);

// The row vector v times m, all four components (w included).
inline vector4 vector4_transform(const vector4& v, const matrix4x4& m) {
  vector4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}
