/*
 * Checks the light helpers with small inputs whose results can be worked out by hand. Outputs are
 * filled beforehand with marker values, so a test also sees which elements a helper left alone.
 */
#include "render/lights/light_utilities.h"

#include <gtest/gtest.h>

namespace {

// Element [r][c] is 4r + c + 1, so [2][1] is 10; with no two elements equal, a mixed-up row and
// column shows.
matrix4x4 counting_matrix() {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c + 1);
  return m;
}

TEST(light_utilities, the_rotation_transpose_leaves_the_rest_of_the_matrix) {
  const matrix4x4 in = counting_matrix();
  matrix4x4 out;
  for (auto& row : out.m)
    for (float& v : row) v = -1.0f;
  matrix4x4_transpose_rotation(out, in);
  EXPECT_EQ(out.m[0][1], in.m[1][0]);
  EXPECT_EQ(out.m[2][0], in.m[0][2]);
  EXPECT_EQ(out.m[1][1], in.m[1][1]);
  EXPECT_EQ(out.m[0][3], -1.0f);
  EXPECT_EQ(out.m[3][0], -1.0f);
  // The same matrix as input and output checks that the transpose reads its source before
  // overwriting it.
  matrix4x4 same = in;
  matrix4x4_transpose_rotation(same, same);
  EXPECT_EQ(same.m[1][2], in.m[2][1]);
  EXPECT_EQ(same.m[3][2], in.m[3][2]);
}

TEST(light_utilities, the_normal_matrix_divides_each_column_by_its_squared_scale) {
  const matrix4x4 in = counting_matrix();
  matrix4x4 out;
  // The factors are 1/4 for column 0 and 1/0.25 = 4 for column 1, so 1 becomes 0.25 and 10 becomes
  // 40.
  light_normal_matrix(out, in, transform_flag_scaled, vector4(2.0f, 0.5f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(out.m[0][0], 0.25f);
  EXPECT_FLOAT_EQ(out.m[2][1], 10.0f * 4.0f);
  EXPECT_FLOAT_EQ(out.m[3][3], 16.0f);
  light_normal_matrix(out, in, 0, vector4(2.0f, 2.0f, 2.0f, 2.0f));
  EXPECT_FLOAT_EQ(out.m[0][0], 1.0f);  // without a scale, a copy
}

TEST(light_utilities, two_lines_meet_in_x_z_and_parallel_lines_leave_the_output) {
  vector3d out(7, 7, 7);
  // The cross product is 1 and t is 5, which gives x = 5 and z = 0; the directions' dot product is
  // 0, so the answer is true.
  EXPECT_TRUE(lines_intersect_xz(vector3d(0, 3, 0), vector3d(1, 0, 0), vector3d(5, 9, -5), vector3d(0, 0, 1), out));
  EXPECT_FLOAT_EQ(out.x, 5.0f);
  EXPECT_FLOAT_EQ(out.y, 3.0f);  // from the first line
  EXPECT_FLOAT_EQ(out.z, 0.0f);

  out = vector3d(7, 7, 7);
  EXPECT_FALSE(lines_intersect_xz(vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 4), vector3d(1, 0, 0), out));
  EXPECT_FLOAT_EQ(out.x, 7.0f);
  // Opposite directions are parallel too, but their dot product is -1.
  EXPECT_TRUE(lines_intersect_xz(vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 4), vector3d(-1, 0, 0), out));
  EXPECT_FLOAT_EQ(out.x, 7.0f);
}

TEST(light_utilities, a_light_set_takes_four_lights_and_its_key_light) {
  shader_light_set set = {};
  // The default is a global shared by the whole program, so it is put back right after the reset;
  // the set keeps the copied values.
  shader_light_default_entry = vector4(0.5f, 0.5f, 0.5f, 1.0f);
  shader_light_set_reset(set);
  shader_light_default_entry = vector4(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(set.entries[8].w, 1.0f);
  // Zero initialisation would leave 0, which is a valid light index, so "none" has to be set by
  // hand.
  set.key_light = -1;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(shader_light_set_add(set, vector3d(0, 10, 0), vector3d(0, -1, 0), 2.0f, vector4(1, 0.5f, 0, 1),
                                     i == 2 ? shader_light_flag_key : 0, 0.5f));
  EXPECT_FALSE(shader_light_set_add(set, vector3d(0, 0, 0), vector3d(1, 0, 0), 1.0f, vector4(1, 1, 1, 1), 0, 1.0f));
  EXPECT_EQ(set.count, 4u);
  EXPECT_EQ(set.key_light, 2);
  // 10 - (-1 × 10,000) = 10,010.
  EXPECT_FLOAT_EQ(set.lights[0].position.y, 10010.0f);  // pushed back along the direction
  EXPECT_FLOAT_EQ(set.lights[0].colour.y, 0.25f);
  EXPECT_FLOAT_EQ(set.lights[0].intensity, 2.0f);
}

}  // namespace
