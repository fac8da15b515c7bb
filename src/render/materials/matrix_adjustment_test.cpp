#include "render/materials/matrix_adjustment.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"

namespace {

// A matrix with a distinct value in every entry, w column included.
void fill(matrix4x4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c + 1);
}

void expect_matrix(const matrix4x4& m, const float (&e)[4][4], const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], e[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
}

TEST(MatrixAdjustment, ScaleOffsetAndScaleOffset) {
  matrix4x4 m;
  fill(m);
  MatrixAdjustmentScale scale;
  scale.x = 2;
  scale.y = 3;
  scale.z = 0.5f;
  expect_matrix(scale.apply(m),
                {{2, 6, 1.5f, 0}, {10, 18, 3.5f, 0}, {18, 30, 5.5f, 0}, {26, 42, 7.5f, 0}}, "scale");

  fill(m);
  MatrixAdjustmentOffset offset;
  offset.x = 1;
  offset.y = -2;
  offset.z = 0.5f;
  expect_matrix(offset.apply(m), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {14, 12, 15.5f, 16}}, "offset");

  // m x S: each row r becomes (r0 sx + r3 ox, r1 sy + r3 oy, r2 sz + r3 oz, 0).
  fill(m);
  MatrixAdjustmentScaleOffset both;
  both.scale_x = 2;
  both.scale_y = 1;
  both.scale_z = 0;
  both.offset_x = 1;
  both.offset_y = 0;
  both.offset_z = -1;
  expect_matrix(both.apply(m),
                {{6, 2, -4, 0}, {18, 6, -8, 0}, {30, 10, -12, 0}, {42, 14, -16, 0}}, "scale and offset");
}

TEST(MatrixAdjustment, PivotWrapsItsInnerAdjustment) {
  matrix4x4 m;
  fill(m);
  MatrixAdjustmentPivot pivot;
  pivot.pivot_x = 1;
  pivot.pivot_y = 2;
  pivot.pivot_z = 4;
  pivot.inner = nullptr;
  const float unchanged[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  expect_matrix(pivot.apply(m), unchanged, "no inner adjustment");

  // A scale by 2 about the pivot: the position row becomes 2 (p - pivot) + pivot.
  MatrixAdjustmentScale scale;
  scale.x = scale.y = scale.z = 2;
  pivot.inner = &scale;
  fill(m);
  expect_matrix(pivot.apply(m), {{2, 4, 6, 0}, {10, 12, 14, 0}, {18, 20, 22, 0}, {25, 26, 26, 0}}, "scaled about the pivot");
}

TEST(MatrixAdjustment, RotationTurnsTheFirstThreeEntriesOfEveryRow) {
  matrix4x4 m;
  fill(m);
  MatrixAdjustmentRotation rotation;
  rotation.axis_x = 0;
  rotation.axis_y = 0;
  rotation.axis_z = 1;
  rotation.angle = 0;
  const float unchanged[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  expect_matrix(rotation.apply(m), unchanged, "by 0 degrees");

  // A quarter turn about z takes the row (x, y, z) to (x, y, z) x R, which
  // for a right turn of the x axis onto y is (-y, x, z); the w entries stay.
  rotation.angle = 90;
  fill(m);
  rotation.apply(m);
  vector4 r[3];
  rotation_about_axis(r, vector4(0, 0, 1, 0), 3.1415927f / 2.0f);
  for (int row = 0; row < 4; ++row) {
    const float x = unchanged[row][0], y = unchanged[row][1], z = unchanged[row][2];
    EXPECT_NEAR(m.m[row][0], x * r[0].x + y * r[1].x + z * r[2].x, 1e-4f) << row;
    EXPECT_NEAR(m.m[row][1], x * r[0].y + y * r[1].y + z * r[2].y, 1e-4f) << row;
    EXPECT_NEAR(m.m[row][2], x * r[0].z + y * r[1].z + z * r[2].z, 1e-4f) << row;
    EXPECT_EQ(m.m[row][3], unchanged[row][3]) << row;
    // A turn about z keeps z and the length in the x-y plane.
    EXPECT_NEAR(m.m[row][2], z, 1e-4f) << row;
    EXPECT_NEAR(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1], x * x + y * y, 1e-2f) << row;
  }
}

TEST(MatrixAdjustment, PivotFixUpReadsItsInnerAdjustment) {
  alignas(16) unsigned char scratch[64];
  MatrixAdjustmentScale::mash_construct_in_place(scratch);
  mash_class_registry::register_class(&MatrixAdjustmentScale::mash_class_hash,
                                      reinterpret_cast<mash_virtual_base*>(scratch));
  const auto image = [](bool with_inner) {
    mash_writer w;
    const size_t root = w.object("MatrixAdjustmentPivot", 20);
    w.m.patch_f32(root + 4, 1.0f);
    w.m.patch_f32(root + 8, 2.0f);
    w.m.patch_f32(root + 12, 4.0f);
    w.presence(with_inner);
    if (with_inner) {
      const size_t inner = w.object("MatrixAdjustmentScale", 16);
      for (size_t i = 0; i < 3; ++i) w.m.patch_f32(inner + 4 + 4 * i, 2.0f);
    }
    return w.finish(static_cast<uint32_t>(root));
  };

  fixture_buffer with(image(true));
  auto* pivot = mash_fixup_resource<MatrixAdjustmentPivot>(with.data(), with.size());
  ASSERT_NE(pivot, nullptr);
  ASSERT_NE(pivot->inner, nullptr);
  EXPECT_EQ(pivot->inner->get_class_hash(), MatrixAdjustmentScale::mash_class_hash);
  matrix4x4 m;
  fill(m);
  expect_matrix(pivot->apply(m), {{2, 4, 6, 0}, {10, 12, 14, 0}, {18, 20, 22, 0}, {25, 26, 26, 0}}, "loaded pivot");
  // Unloading forgets the inner adjustment: the pack's bytes go with it.
  pivot->release_members();
  EXPECT_EQ(pivot->inner, nullptr);

  fixture_buffer without(image(false));
  pivot = mash_fixup_resource<MatrixAdjustmentPivot>(without.data(), without.size());
  ASSERT_NE(pivot, nullptr);
  EXPECT_EQ(pivot->inner, nullptr);
  EXPECT_FLOAT_EQ(pivot->pivot_z, 4.0f);
}

}  // namespace
