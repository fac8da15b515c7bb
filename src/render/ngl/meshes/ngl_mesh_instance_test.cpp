#include "render/ngl/meshes/ngl_mesh_instance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix4x4.h"
#include "render/ngl/meshes/ngl_mesh.h"

namespace {

// An instance at (5, -6, 7), turned 0.7 rad about a slanted axis, its axis
// rows scaled by the block's scale and given w elements the scale must
// divide too.
struct scaled_instance {
  alignas(64) nglMeshInstance instance = {};
  mesh_instance_record params = {};
  matrix4x4 rigid;

  scaled_instance(uint32_t flags, float sx, float sy, float sz) {
    const float len = std::sqrt(1.0f + 4.0f + 9.0f);
    matrix4x4_from_axis_angle(rigid, vector3d(1.0f / len, 2.0f / len, 3.0f / len), 0.7f);
    rigid.m[3][0] = 5.0f, rigid.m[3][1] = -6.0f, rigid.m[3][2] = 7.0f;
    instance.local_to_world = rigid;
    const float scale[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) instance.local_to_world.m[r][c] *= scale[r];
      instance.local_to_world.m[r][3] = 0.5f * scale[r];
    }
    params.flags = flags;
    params.scale[0] = sx, params.scale[1] = sy, params.scale[2] = sz;
    instance.params = reinterpret_cast<uint32_t*>(&params);
  }
};

TEST(mesh_instance_unscaled_matrix, DividesTheBlockScaleOutOfTheAxisRows) {
  struct {
    uint32_t flags;
    float sx, sy, sz;
    bool divided;
  } const cases[] = {
      {ngl_instance_scaled, 2, 2, 2, true},
      {ngl_instance_scaled, 3, 0.25f, 10, true},
      // Without the flag the scale words are not read: the matrix stays.
      {0, 2, 2, 2, false},
  };
  for (const auto& c : cases) {
    scaled_instance s(c.flags, c.sx, c.sy, c.sz);
    matrix4x4 out;
    EXPECT_EQ(&mesh_instance_unscaled_matrix(&s.instance, out), &out);
    const float scale[3] = {c.sx, c.sy, c.sz};
    for (int r = 0; r < 3; ++r) {
      const float inverse = c.divided ? static_cast<float>(1.0 / static_cast<double>(scale[r])) : 1.0f;
      for (int col = 0; col < 4; ++col)
        EXPECT_EQ(out.m[r][col], s.instance.local_to_world.m[r][col] * inverse) << r << "," << col;
    }
    for (int col = 0; col < 4; ++col) EXPECT_EQ(out.m[3][col], s.instance.local_to_world.m[3][col]);
  }
  // (2, 2, 2) halves the axes, w elements too, back to the rigid rows.
  scaled_instance twice(ngl_instance_scaled, 2, 2, 2);
  matrix4x4 out;
  mesh_instance_unscaled_matrix(&twice.instance, out);
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) EXPECT_FLOAT_EQ(out.m[r][col], twice.rigid.m[r][col]);
    EXPECT_EQ(out.m[r][3], 0.5f);
  }
}

// The inverse undoes the unscaled transform on both sides; the fast inverse
// leaves the w column where the caller had it and negates the last element.
TEST(mesh_instance_unscaled_matrix, RigidInverseTimesTheMatrixIsTheIdentity) {
  scaled_instance s(ngl_instance_scaled, 2, 3, 0.5f);
  matrix4x4 unscaled;
  mesh_instance_unscaled_matrix(&s.instance, unscaled);
  matrix4x4 inverse;
  for (auto& row : inverse.m)
    for (float& v : row) v = 9.0f;
  mesh_instance_unscaled_inverse(&s.instance, inverse);
  EXPECT_EQ(inverse.m[0][3], 9.0f);
  EXPECT_EQ(inverse.m[1][3], 9.0f);
  EXPECT_EQ(inverse.m[2][3], 9.0f);
  EXPECT_EQ(inverse.m[3][3], -9.0f);

  matrix4x4 left, right;
  matrix4x4_multiply(left, inverse, unscaled);
  matrix4x4_multiply(right, unscaled, inverse);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const float identity = r == c ? 1.0f : 0.0f;
      // The position row sums terms near 10: float rounding of that size.
      const float within = r == 3 ? 3e-5f : 2e-6f;
      EXPECT_NEAR(left.m[r][c], identity, within) << "inverse x m " << r << "," << c;
      EXPECT_NEAR(right.m[r][c], identity, within) << "m x inverse " << r << "," << c;
    }
  }
}

}  // namespace
