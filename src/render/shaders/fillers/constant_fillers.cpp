#include "render/shaders/fillers/constant_fillers.h"

#include "render/city/passes/shadows.h"

namespace {

// (x, y, z) of v with the given w.
vector4 xyz_w(const vector4& v, float w) { return vector4(v.x, v.y, v.z, w); }

}  // namespace

matrix4x4 multiply_rounded(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j)
      out.m[r][j] = static_cast<float>(static_cast<double>(a.m[r][0]) * b.m[0][j] +
                                       static_cast<double>(a.m[r][1]) * b.m[1][j] +
                                       static_cast<double>(a.m[r][2]) * b.m[2][j] +
                                       static_cast<double>(a.m[r][3]) * b.m[3][j]);
  return out;
}

namespace {

void put_matrix(vector4* image, uint32_t first, const matrix4x4& m) {
  for (uint32_t r = 0; r < 4; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

int32_t clamped_light_count(int32_t count) { return count < 0 ? 0 : (count > 4 ? 4 : count); }

void put_light(const object_lighting& l, vector4* image, int32_t i, const vector4& colour) {
  image[light_constants_first + i] = xyz_w(l.light_position[i], 0.0f);
  image[light_constants_first + 4 + i] = l.light_direction[i];
  image[light_constants_first + 8 + i] = colour;
  image[light_constants_first + 12 + i] = l.light_falloff[i];
}

// The horizon rows that both forms write alike.
void put_horizon_common(const object_lighting& l, vector4* image, uint32_t first) {
  image[first + 1] = xyz_w(l.sky_direction, 0.0f);
  image[first + 3] = l.sun_direction;
  image[first + 4] = l.sun_angles;
  image[first + 5] = xyz_w(l.bounce_direction, 0.0f);
  image[first + 6] = l.bounce_angles;
  image[first + 7].x = l.bounce_ratio.x;
}

// A draw grades up to 23 colours: inline, the sums cost less than a call
// and its returned vector.
[[gnu::always_inline]] inline vector4 grade(const vector4& c, const matrix4x4& m) {
  float g[3];
  for (int j = 0; j < 3; ++j) {
    g[j] = static_cast<float>(static_cast<double>(c.x) * m.m[0][j] + static_cast<double>(c.y) * m.m[1][j] +
                              static_cast<double>(c.z) * m.m[2][j] + static_cast<double>(m.m[3][j]));
    // Tested on the rounded value, so a NaN passes.
    if (0.0f > g[j]) g[j] = 0.0f;
  }
  return vector4(g[0], g[1], g[2], 1.0f);
}

}  // namespace

vector4 grade_colour(const vector4& c, const matrix4x4& m) { return grade(c, m); }

matrix4x4 shadow_texture_matrix(const matrix4x4& object_to_world, uint32_t cascade) {
  matrix4x4 w;
  matrix4x4_copy_affine(w, object_to_world);
  return multiply_rounded(multiply_rounded(w, shadow_matrices[cascade]), shadow_bias_matrices[cascade]);
}

void copy_ambient_ramps(const object_lighting& l, vector4* image, uint32_t ramps, uint32_t plane) {
  for (uint32_t i = 0; i < 8; ++i) {
    image[ramps + i] = l.ambient_color_lo[i];
    image[ramps + 8 + i] = l.ambient_color_hi[i];
  }
  image[plane] = l.local_to_ambient;
}

void set_ambient_ramps(const object_lighting& l, vector4* image, const matrix4x4& colour_matrix, uint32_t plane) {
  image[plane] = l.local_to_ambient;
  for (uint32_t i = 0; i < 8; ++i) image[200 + i] = grade(l.ambient_color_hi[i], colour_matrix);
  for (uint32_t i = 0; i < 8; ++i) image[192 + i] = grade(l.ambient_color_lo[i], colour_matrix);
}

void set_gobo_matrix(const object_lighting& l, vector4* image, uint32_t first) {
  static constexpr vector4 gobo_scale(0.5f, 1.0f, 0.5f, 1.0f);
  for (uint32_t r = 0; r < 4; ++r) {
    const vector4& g = l.gobo_matrix[r];
    image[first + r] = vector4(g.x * gobo_scale.x, g.y * gobo_scale.y, g.z * gobo_scale.z, g.w * gobo_scale.w);
  }
}

void set_vertex_fog(const object_lighting& l, vector4* image, uint32_t first) {
  image[first] = l.fog_eye_to_local;
  image[first + 1] = l.fog_normal;
  image[first + 2] = l.fog_position0;
  image[first + 3] = l.fog_position1;
  image[first + 4] = l.fogs_per_meter;
}

void copy_fog_colours(const object_lighting& l, vector4* image, uint32_t first) {
  image[first] = l.depthfog_color;
  image[first + 1] = l.depthfog_control;
  image[first + 2] = l.fog_color;
}

void copy_horizon_constants(const object_lighting& l, vector4* image, uint32_t first) {
  image[first] = xyz_w(l.sky_color, 0.0f);
  image[first + 2] = xyz_w(l.sun_color, 0.0f);
  put_horizon_common(l, image, first);
  image[first + 8] = xyz_w(l.night_color, 0.0f);
}

void set_horizon_constants(const object_lighting& l, vector4* image, const matrix4x4& ambient_colour_matrix,
                           const matrix4x4& light_colour_matrix, uint32_t first) {
  image[first] = grade(l.sky_color, ambient_colour_matrix);
  image[first + 2] = grade(l.sun_color, light_colour_matrix);
  put_horizon_common(l, image, first);
  image[first + 8] = grade(l.night_color, light_colour_matrix);
}

void copy_light_constants(const object_lighting& l, vector4* image, int32_t count) {
  const int32_t n = clamped_light_count(count);
  for (int32_t i = 0; i < n; ++i) put_light(l, image, i, xyz_w(l.light_color[i], 0.0f));
}

void set_light_constants(const object_lighting& l, vector4* image, const matrix4x4& light_colour_matrix,
                         int32_t count) {
  const int32_t n = clamped_light_count(count);
  for (int32_t i = 0; i < n; ++i) put_light(l, image, i, grade(l.light_color[i], light_colour_matrix));
}

void set_shadow_texture_matrices(vector4* image, const matrix4x4& object_to_world, uint32_t first) {
  put_matrix(image, first, shadow_texture_matrix(object_to_world, 0));
  put_matrix(image, first + 4, shadow_texture_matrix(object_to_world, 1));
}

void set_shadow_texture_matrix(vector4* image, const matrix4x4& object_to_world, uint32_t cascade, uint32_t first) {
  put_matrix(image, first, shadow_texture_matrix(object_to_world, cascade));
}

void copy_horizon_map_matrix(const object_lighting& l, vector4* image, uint32_t first) {
  image[first] = l.horizon_map_matrix_u;
  image[first + 1] = l.horizon_map_matrix_v;
}

void copy_special_effects_matrix(const object_lighting& l, vector4* image, uint32_t first) {
  for (uint32_t r = 0; r < 4; ++r) image[first + r] = l.special_effects_matrix[r];
}

void copy_diffuse_irradiance(const object_lighting& l, vector4* image, uint32_t first) {
  for (uint32_t k = 0; k < 9; ++k) image[first + k] = xyz_w(l.diffuse_irradiance[k], 0.0f);
}

void set_ambient_irradiance(const object_lighting& l, vector4* image, uint32_t direction) {
  image[direction] = xyz_w(l.ambient_direction, 0.0f);
  copy_diffuse_irradiance(l, image, 0);
}
