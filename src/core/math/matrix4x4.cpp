/*
 * Builds, copies, multiplies, inverts and blends 4x4 matrices whose rows 0 to 2 are the x, y and z
 * axes and whose row 3 is the position. Points are row vectors, so in a product a times b the
 * transform a acts first. Rotations by an angle come from one shared routine, and the other
 * builders differ mainly in what they put in the fourth column, so they are not interchangeable.
 * The products and inverses copy what they read before writing, which lets the output be an input;
 * matrix4x4_multiply_affine does not, and needs a separate output.
 */
#include "core/math/matrix4x4.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar/fast_math.h"

namespace {

void set_row(matrix4x4& out, int row, float x, float y, float z, float w) {
  out.m[row][0] = x;
  out.m[row][1] = y;
  out.m[row][2] = z;
  out.m[row][3] = w;
}

// The vector's own w is ignored; the fourth element comes from the separate argument, so axis rows
// get 0 and the position row gets 1 whatever the vectors carried.
void set_row(matrix4x4& out, int row, const vector4& v, float w) { set_row(out, row, v.x, v.y, v.z, w); }

// vector4_normalize3, written here so that it inlines: the facing builders
// run for every placed entity each frame. The same operations, in the same
// order, as vector3d::normalize, except that a vector whose squared length
// is exactly 1 (the usual up axis, an axis-aligned facing) comes back as it
// is: 1 / sqrt(1) is 1 and scaling by it changes no bit, so the root and the
// division are left out.
[[gnu::always_inline]] inline vector4 unit3(const vector4& v) {
  vector3d u(v.x, v.y, v.z);
  if (vector3d_length_squared(u) == 1.0f) return vector4(u);
  u.normalize();
  return vector4(u);
}

// The order of the arguments sets the sign: y cross z gives +x, z cross x gives +y and x cross y
// gives +z. The axis builders below rely on this to stay right-handed.
vector4 cross3(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The rotation rows of angle about the unit axis (ax, ay, az); sine and
// cosine come together from the four-lane cosine.
void rotation_rows(float rows[3][3], float ax, float ay, float az, float angle) {
  // cos(angle + 3/2 pi) equals sin(angle), so lane x yields the sine and lane y the cosine. The
  // last two lanes only repeat the angle to fill the vector.
  vector4 lanes = vector4_cos(vector4(angle + three_half_pi, angle, angle, angle),
                              vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  float s = lanes.x;
  float c = lanes.y;
  float k = 1.0f - c;
  float kx = k * ax;
  float ky = k * ay;
  float kxy = kx * ay;
  float kxz = kx * az;
  float kyz = ky * az;
  float sx = s * ax;
  float sy = s * ay;
  float sz = s * az;
  // These terms form a rotation only for an axis of length 1. For the z axis and a quarter turn, s
  // = 1, c = 0 and k = 1, so row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0): x turns towards y.
  rows[0][0] = c + k * (ax * ax);
  rows[0][1] = kxy + sz;
  rows[0][2] = kxz - sy;
  rows[1][0] = kxy - sz;
  rows[1][1] = c + k * (ay * ay);
  rows[1][2] = kyz + sx;
  rows[2][0] = kxz + sy;
  rows[2][1] = kyz - sx;
  rows[2][2] = c + k * (az * az);
}

}  // namespace

void matrix4x4::set_identity() {
  set_row(*this, 0, 1.0f, 0.0f, 0.0f, 0.0f);
  set_row(*this, 1, 0.0f, 1.0f, 0.0f, 0.0f);
  set_row(*this, 2, 0.0f, 0.0f, 1.0f, 0.0f);
  set_row(*this, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

// All four w values are stored as given, the position's included, so the caller decides whether
// the result is affine.
matrix4x4& matrix4x4::from_rows(const vector4& x, const vector4& y, const vector4& z, const vector4& position) {
  set_row(*this, 0, x.x, x.y, x.z, x.w);
  set_row(*this, 1, y.x, y.y, y.z, y.w);
  set_row(*this, 2, z.x, z.y, z.z, z.w);
  set_row(*this, 3, position.x, position.y, position.z, position.w);
  return *this;
}

// Row 3 is left as it was. A caller starting from an unfilled matrix has to set the position row
// itself.
void matrix4x4::copy_axes(const matrix4x4& source) {
  for (int i = 0; i < 3; ++i) set_row(*this, i, source.m[i][0], source.m[i][1], source.m[i][2], 0.0f);
}

void matrix4x4::copy_axes(const vector4* rows) {
  for (int i = 0; i < 3; ++i) set_row(*this, i, rows[i], 0.0f);
}

void matrix4x4::set_from_facing_up(const vector3d& facing, const vector3d& up, const vector3d& position) {
  set_from_facing_up_v4(facing, up, vector4(position.x, position.y, position.z, 1.0f));
}

// The up direction is kept and the facing gives way: x is up cross facing, and z is rebuilt square
// to both x and up. With up (0, 1, 0) and facing (0, 1, 1), x is (1, 0, 0) and z is (0, 0, 1).
// Facing and up must not be parallel, since their cross product then has no direction.
void matrix4x4::set_from_facing_up_v4(const vector3d& facing, const vector3d& up, const vector4& position) {
  vector4 y = unit3(vector4(up));
  vector4 f = unit3(vector4(facing));
  vector4 x = unit3(cross3(y, f));
  // x and y are already unit length and perpendicular, so this product needs no normalizing.
  vector4 z = cross3(x, y);
  set_row(*this, 0, x, 0.0f);
  set_row(*this, 1, y, 0.0f);
  set_row(*this, 2, z, 0.0f);
  set_row(*this, 3, position, 1.0f);
}

matrix4x4& matrix4x4::set_from_facing_up_copy(vector3d facing, vector3d up, vector3d position) {
  set_from_facing_up(facing, up, position);
  return *this;
}

// The axis may have any nonzero length, as it is normalized here. The angle is negated, so the
// turn runs opposite to matrix4x4_from_axis_angle: a quarter turn about +z makes row 0 (0, -1, 0).
matrix4x4& matrix4x4::set_rotation_about_axis(const vector3d& axis, float angle) {
  const vector4 unit = vector4_normalize3(vector4(axis));
  vector4 rows[3];
  rotation_about_axis(rows, unit, -angle);
  copy_axes(rows);
  set_row(*this, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return *this;
}

// memmove allows the two to be the same matrix or to overlap.
matrix4x4& matrix4x4_copy(matrix4x4& out, const matrix4x4& in) {
  std::memmove(&out, &in, sizeof out);
  return out;
}

matrix4x4& matrix_copy_via_temp(const matrix4x4& source, matrix4x4& destination) {
  matrix4x4 temp;
  temp.set_identity();
  matrix4x4_copy(temp, source);
  matrix4x4_copy(destination, source);
  return matrix4x4_copy(destination, temp);
}

matrix4x4& matrix4x4_assign(matrix4x4& out, const matrix4x4& in) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = in.m[i][j];
  return out;
}

matrix4x4& matrix4x4_copy_affine(matrix4x4& out, const matrix4x4& in) {
  return matrix4x4_copy_affine(out, &in.m[0][0]);
}

// Reads sixteen floats row by row and replaces the fourth of each row with 0, 0, 0, 1. The local
// copy is taken first so that the source may be the output's own storage.
matrix4x4& matrix4x4_copy_affine(matrix4x4& out, const float* sixteen) {
  float copy[16];
  std::memcpy(copy, sixteen, sizeof copy);
  for (int i = 0; i < 4; ++i)
    set_row(out, i, copy[i * 4], copy[i * 4 + 1], copy[i * 4 + 2], i == 3 ? 1.0f : 0.0f);
  return out;
}

// The destination must have room for a whole matrix. The fourth column is forced to 0, 0, 0, 1
// here too.
float* matrix4x4_copy_affine(float* sixteen, const matrix4x4& in) {
  matrix4x4 copy;
  matrix4x4_copy_affine(copy, in);
  std::memcpy(sixteen, &copy, sizeof copy);
  return sixteen;
}

// Drops the position but carries the w of the three axis rows over; matrix4x4_rotation_from_rows
// is the variant that clears them.
matrix4x4& matrix4x4_rotation_only(matrix4x4& out, const matrix4x4& in) {
  for (int i = 0; i < 3; ++i) set_row(out, i, in.m[i][0], in.m[i][1], in.m[i][2], in.m[i][3]);
  set_row(out, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return out;
}

matrix4x4& matrix4x4_rotation_from_rows(matrix4x4& out, const matrix4x4& in) {
  for (int i = 0; i < 3; ++i) set_row(out, i, in.m[i][0], in.m[i][1], in.m[i][2], 0.0f);
  set_row(out, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return out;
}

// The axes are stored as given, without normalizing or squaring them up, so scale or skew in them
// stays in the matrix.
matrix4x4& matrix4x4_from_vectors(matrix4x4& out, const vector3d& x_axis, const vector3d& y_axis,
                                  const vector3d& z_axis, const vector3d& position) {
  set_row(out, 0, x_axis.x, x_axis.y, x_axis.z, 0.0f);
  set_row(out, 1, y_axis.x, y_axis.y, y_axis.z, 0.0f);
  set_row(out, 2, z_axis.x, z_axis.y, z_axis.z, 0.0f);
  set_row(out, 3, position.x, position.y, position.z, 1.0f);
  return out;
}

// The input is packed three floats to a row. Every row gets w 0, the position row included, so
// m[3][3] is 0 afterwards.
matrix4x4& matrix4x4_from_rows(matrix4x4& out, const float* twelve) {
  for (int i = 0; i < 4; ++i) set_row(out, i, twelve[i * 3], twelve[i * 3 + 1], twelve[i * 3 + 2], 0.0f);
  return out;
}

matrix4x4& matrix4x4_from_axes_and_position(matrix4x4& out, const vector4& x_axis, const vector4& y_axis,
                                            const vector4& z_axis, const vector3d& position) {
  set_row(out, 0, x_axis, 0.0f);
  set_row(out, 1, y_axis, 0.0f);
  set_row(out, 2, z_axis, 0.0f);
  set_row(out, 3, position.x, position.y, position.z, 1.0f);
  return out;
}

matrix4x4& matrix4x4_translation(matrix4x4& out, const vector3d& position) {
  out.set_identity();
  set_row(out, 3, position.x, position.y, position.z, 1.0f);
  return out;
}

matrix4x4& matrix4x4_set_scale(matrix4x4& out, const vector3d& scale) {
  set_row(out, 0, scale.x, 0.0f, 0.0f, 0.0f);
  set_row(out, 1, 0.0f, scale.y, 0.0f, 0.0f);
  set_row(out, 2, 0.0f, 0.0f, scale.z, 0.0f);
  set_row(out, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return out;
}

// The offset's w is added as well, so a plain move needs an offset with w 0; a w of 1 would turn a
// corner of 1 into 2. matrix4x4_add_position sets the corner to 1 instead.
matrix4x4& matrix4x4_translate(matrix4x4& m, const vector4& offset) {
  m.m[3][0] += offset.x;
  m.m[3][1] += offset.y;
  m.m[3][2] += offset.z;
  m.m[3][3] += offset.w;
  return m;
}

matrix4x4& matrix4x4_add_position(matrix4x4& m, const vector3d& offset) {
  m.m[3][0] += offset.x;
  m.m[3][1] += offset.y;
  m.m[3][2] += offset.z;
  m.m[3][3] = 1.0f;
  return m;
}

// The copy keeps an in-place transpose from reading elements that have already been swapped.
matrix4x4& matrix4x4_transposed(matrix4x4& out, const matrix4x4& in) {
  matrix4x4 copy;
  matrix4x4_copy(copy, in);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = copy.m[j][i];
  return out;
}

// Replaces m with m times b, using all four columns. Both operands are copied, so b may be m
// itself, which squares it.
matrix4x4& matrix4x4_multiply_full(matrix4x4& m, const matrix4x4& b) {
  matrix4x4 a;
  matrix4x4_copy(a, m);
  matrix4x4 bb;
  matrix4x4_copy(bb, b);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = a.m[i][0] * bb.m[0][j];
      sum = sum + a.m[i][1] * bb.m[1][j];
      sum = sum + a.m[i][2] * bb.m[2][j];
      m.m[i][j] = sum + a.m[i][3] * bb.m[3][j];
    }
  return m;
}

// Treats the fourth column of a as 0, 0, 0, 1, so b's position is added to row 3 only. The output
// must be neither a nor b, because its elements are written while both are still being read. The w
// of rows 0 to 2 is not written at all.
matrix4x4& matrix4x4_multiply_affine(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = a.m[i][0] * b.m[0][j];
      sum = sum + a.m[i][1] * b.m[1][j];
      sum = sum + a.m[i][2] * b.m[2][j];
      out.m[i][j] = i == 3 ? sum + b.m[3][j] : sum;
    }
  float w = a.m[3][0] * b.m[0][3];
  w = w + a.m[3][1] * b.m[1][3];
  w = w + a.m[3][2] * b.m[2][3];
  out.m[3][3] = w + b.m[3][3];
  return out;
}

// The copies make it possible to pass a or b as the output. The fourth column is then set
// outright, which fills the three elements the affine product leaves alone.
matrix4x4& matrix4x4_multiply(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 ca, cb;
  matrix4x4_copy(ca, a);
  matrix4x4_copy(cb, b);
  matrix4x4_multiply_affine(out, ca, cb);
  out.m[0][3] = 0.0f;
  out.m[1][3] = 0.0f;
  out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

// Transposing inverts the 3x3 part only when the axes are unit length and perpendicular; a scaled
// or skewed matrix does not get its inverse here.
matrix4x4& matrix4x4_fast_inverse(matrix4x4& out, const matrix4x4& in) {
  matrix4x4 src;
  matrix4x4_copy(src, in);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = src.m[j][i];
  // The position is -p times the transposed 3x3: its component j is the dot
  // of p with column j of the result, which is axis j of the source.
  const float px = src.m[3][0], py = src.m[3][1], pz = src.m[3][2];
  // With x axis (0, 1, 0), y axis (-1, 0, 0) and position (5, 0, 0), the dots are 0, -5 and 0,
  // which gives the position (0, 5, 0). This must follow the transpose, as it reads the new 3x3.
  for (int j = 0; j < 3; ++j) {
    float dot = px * out.m[0][j];
    dot = dot + py * out.m[1][j];
    dot = dot + pz * out.m[2][j];
    out.m[3][j] = -dot;
  }
  out.m[3][3] = -out.m[3][3];
  return out;
}

// The x axis keeps its direction, y is only a hint for the plane, and the old z is not read, so
// the result is right-handed whatever came in. Rows x (2, 0, 0) and y (1, 1, 0) become (1, 0, 0)
// and (0, 1, 0) with z (0, 0, 1). The position row stays; x and y must not be parallel.
matrix4x4& matrix4x4_orthonormalize(matrix4x4& m) {
  const vector4 x = vector4_normalize3(vector4(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f));
  const vector4 y_in(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
  const vector4 z = vector4_normalize3(cross3(x, y_in));
  const vector4 y = cross3(z, x);
  set_row(m, 0, x, 0.0f);
  set_row(m, 1, y, 0.0f);
  set_row(m, 2, z, 0.0f);
  return m;
}

// Here z keeps its direction and the old x is not read. The part of y along z is removed first:
// for z (0, 0, 1) and y (0, 1, 1), d is 1, y becomes (0, 1, 0) and x comes out as (1, 0, 0).
matrix4x4& matrix4x4_orthonormalize_keep_z(matrix4x4& m) {
  const vector4 z = vector4_normalize3(vector4(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f));
  const vector4 y_in(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
  const float d = y_in.x * z.x + y_in.y * z.y + y_in.z * z.z;
  const vector4 y = vector4_normalize3(vector4(y_in.x - d * z.x, y_in.y - d * z.y, y_in.z - d * z.z, 0.0f));
  const vector4 x = cross3(y, z);
  set_row(m, 0, x, 0.0f);
  set_row(m, 1, y, 0.0f);
  set_row(m, 2, z, 0.0f);
  return m;
}

matrix4x4& matrix4x4_orthonormal_inverse(matrix4x4& out, const matrix4x4& in) {
  matrix4x4_fast_inverse(out, in);
  out.m[0][3] = 0.0f;
  out.m[1][3] = 0.0f;
  out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

// Turns the matrix where it stands, so that its z axis points from its own position row to the
// target and x stays horizontal. The position is read but not changed.
matrix4x4& matrix4x4_look_at(matrix4x4& m, const vector3d& target) {
  vector4 to(target.x - m.m[3][0], target.y - m.m[3][1], target.z - m.m[3][2], 0.0f);
  vector4 d = vector4_normalize3(to);
  // Beyond this limit the direction is within about 0.8 degrees of vertical, where the horizontal
  // vector used for x shrinks towards zero and loses its direction.
  if (std::fabs(d.y) < 0.9998999834060669f) {
    // This is world up (0, 1, 0) cross d. For d (1, 0, 0) it gives x (0, 0, -1), and y then comes
    // out as (0, 1, 0).
    vector4 x = vector4_normalize3(vector4(d.z, 0.0f, -d.x, 0.0f));
    vector4 y = cross3(d, x);
    set_row(m, 0, x, 0.0f);
    set_row(m, 1, y, 0.0f);
    set_row(m, 2, d, 0.0f);
  } else {
    // Near vertical, x is fixed to world x and z snaps to exactly straight up or down; y is chosen
    // with the sign that keeps x cross y equal to z.
    set_row(m, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    if (d.y > 0.0f) {
      set_row(m, 1, 0.0f, 0.0f, -1.0f, 0.0f);
      set_row(m, 2, 0.0f, 1.0f, 0.0f, 0.0f);
    } else {
      set_row(m, 1, 0.0f, 0.0f, 1.0f, 0.0f);
      set_row(m, 2, 0.0f, -1.0f, 0.0f, 0.0f);
    }
  }
  return m;
}

matrix4x4& matrix4x4_look_at(matrix4x4& m, float x, float y, float z) {
  return matrix4x4_look_at(m, vector3d(x, y, z));
}

// The axis must already be unit length, as it goes into the rows unchanged.
matrix4x4& matrix4x4_from_axis_angle(matrix4x4& out, const vector3d& axis, float angle) {
  float rows[3][3];
  rotation_rows(rows, axis.x, axis.y, axis.z, angle);
  for (int i = 0; i < 3; ++i) set_row(out, i, rows[i][0], rows[i][1], rows[i][2], 0.0f);
  set_row(out, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return out;
}

// Writes three rows with w 0, so the output needs room for three vectors. The axis must be unit
// length; its w is not read.
vector4* rotation_about_axis(vector4* out, const vector4& axis, float angle) {
  float rows[3][3];
  rotation_rows(rows, axis.x, axis.y, axis.z, angle);
  for (int i = 0; i < 3; ++i) out[i] = vector4(rows[i][0], rows[i][1], rows[i][2], 0.0f);
  return out;
}

namespace {
matrix4x4& set_rotation_about(matrix4x4& out, const vector4& axis, float angle) {
  vector4 rows[3];
  rotation_about_axis(rows, axis, angle);
  out.copy_axes(rows);
  set_row(out, 3, 0.0f, 0.0f, 0.0f, 1.0f);
  return out;
}
}  // namespace

// Turning about -z by an angle equals turning about +z by its negative: a quarter turn makes row 0
// (0, -1, 0).
matrix4x4& matrix4x4_set_rotation_about_neg_z(matrix4x4& out, float angle) {
  return set_rotation_about(out, vector4(0.0f, 0.0f, -1.0f, 0.0f), angle);
}

matrix4x4& matrix4x4_set_rotation_about_neg_x(matrix4x4& out, float angle) {
  return set_rotation_about(out, vector4(-1.0f, 0.0f, 0.0f, 0.0f), angle);
}

matrix4x4& matrix4x4_rotate_about_negative_x(matrix4x4& m, float angle) {
  // The product below also rotates row 3, so the position is saved here and put back afterwards.
  // The axes turn about the outer frame's -x while the matrix stays in place.
  const float px = m.m[3][0], py = m.m[3][1], pz = m.m[3][2];
  matrix4x4 r;
  matrix4x4_set_rotation_about_neg_x(r, angle);
  matrix4x4_multiply_rotation(m, m, r);
  for (int i = 0; i < 3; ++i) m.m[i][3] = 0.0f;
  set_row(m, 3, px, py, pz, 1.0f);
  return m;
}

rotation_block rotation_block_from_rows(const vector4& r0, const vector4& r1, const vector4& r2) {
  return rotation_block{{r0, r1, r2}};
}

rotation_block rotation_block_copy(const rotation_block& source) { return source; }

// Only b's 3x3 part takes part. The position row of a is rotated along with its axes, so callers
// that want it fixed must restore it. Working in a local copy lets the output be a or b.
matrix4x4& matrix4x4_multiply_rotation(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 r;
  matrix4x4_rotation_from_rows(r, b);
  matrix4x4 left = a;
  matrix4x4_multiply_full(left, r);
  out = left;
  return out;
}

matrix4x4& matrix4x4_compose_offset(matrix4x4& m, const matrix4x4& d) {
  // The positions are summed before the product, which overwrites row 3 of m. The offset is added
  // unrotated: m at (1, 0, 0) and d at (0, 2, 0) end at (1, 2, 0) whatever their rotations.
  const float px = m.m[3][0] + d.m[3][0];
  const float py = m.m[3][1] + d.m[3][1];
  const float pz = m.m[3][2] + d.m[3][2];
  matrix4x4_multiply_rotation(m, m, d);
  set_row(m, 3, px, py, pz, 1.0f);
  return m;
}

void matrix4x3_from_matrix4x4(float out[4][3], const matrix4x4& in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = in.m[r][c];
}

// Elements are independent, so the output may be either input. The corner is summed too: two
// affine matrices give 2 there.
matrix4x4& matrix4x4_add(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c] + b.m[r][c];
  return out;
}

matrix4x4& matrix4x4_subtract(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c] - b.m[r][c];
  return out;
}

// Blends each element in a straight line, with t outside 0 to 1 held at the nearer end. Axes are
// not renormalized: halfway between no turn and a half turn about z, the x row is (0, 0, 0).
void matrix4x4_blend(const matrix4x4& a, const matrix4x4& b, matrix4x4& out, float t) {
  if (t <= 0.0f) {
    out = a;
    return;
  }
  if (t >= 1.0f) {
    out = b;
    return;
  }
  // The difference is complete before the output is touched, so the output may be a or b.
  matrix4x4 d;
  matrix4x4_subtract(d, b, a);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c] + d.m[r][c] * t;
}
