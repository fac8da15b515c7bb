/*
 * Edits a matrix in place, each adjustment acting after whatever the matrix already does to a row
 * vector. Only the pivot needs loading steps: unmash reads the pointer to its inner adjustment,
 * post_unmash swaps in the constructed object, and apply runs it between two opposite moves.
 */
#include "render/materials/matrix_adjustment.h"

#include "core/math/scalar/fast_math.h"
#include "resources/mash/mash_object.h"

matrix4x4& MatrixAdjustmentScale::apply(matrix4x4& m) const {
  for (auto& row : m.m) {
    row[0] *= x;
    row[1] *= y;
    row[2] *= z;
    row[3] *= 0.0f;
  }
  return m;
}

matrix4x4& MatrixAdjustmentOffset::apply(matrix4x4& m) const {
  return matrix4x4_translate(m, vector4(x, y, z, 0.0f));
}

matrix4x4& MatrixAdjustmentScaleOffset::apply(matrix4x4& m) const {
  matrix4x4 s;
  const float rows[4][4] = {{scale_x, 0.0f, 0.0f, 0.0f},
                            {0.0f, scale_y, 0.0f, 0.0f},
                            {0.0f, 0.0f, scale_z, 0.0f},
                            {offset_x, offset_y, offset_z, 0.0f}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) s.m[r][c] = rows[r][c];
  // The offset is weighted by each row's w in m: row (1, 2, 3, 4) with scale_x 2 and offset_x 1
  // gets 1 x 2 + 4 x 1 = 6.
  return matrix4x4_multiply_full(m, s);
}

void MatrixAdjustmentPivot::unmash(mash_info& info, void* owner, uint32_t section) {
  MatrixAdjustment::unmash(info, owner, section);
  mash_read_object_pointer<MatrixAdjustment>(inner, info, this, section);
}

void MatrixAdjustmentPivot::post_unmash() {
  if (inner != nullptr) inner = static_cast<MatrixAdjustment*>(mash_construct_loaded(inner));
}

void MatrixAdjustmentPivot::release_members() {
  if (inner != nullptr) inner->release_members();
  inner = nullptr;
}

matrix4x4& MatrixAdjustmentPivot::apply(matrix4x4& m) const {
  // Both moves add to the position row whatever its w, so the move back still works after an inner
  // scale has cleared w: x = 13 about pivot 1, scaled by 2, goes 12, 24, 25.
  matrix4x4_translate(m, vector4(-pivot_x, -pivot_y, -pivot_z, 0.0f));
  if (inner != nullptr) inner->apply(m);
  return matrix4x4_translate(m, vector4(pivot_x, pivot_y, pivot_z, 0.0f));
}

matrix4x4& MatrixAdjustmentRotation::apply(matrix4x4& m) const {
  vector4 r[3];
  rotation_about_axis(r, vector4(axis_x, axis_y, axis_z, 0.0f), angle * pi / 180.0f);
  for (auto& row : m.m) {
    // Copied first, because row[0] is overwritten before the other two sums need it.
    const float x = row[0], y = row[1], z = row[2];
    row[0] = x * r[0].x + y * r[1].x + z * r[2].x;
    row[1] = x * r[0].y + y * r[1].y + z * r[2].y;
    row[2] = x * r[0].z + y * r[1].z + z * r[2].z;
  }
  return m;
}
