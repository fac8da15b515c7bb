#include "render/shaders/fillers/constant_fillers.h"

#include <emmintrin.h>

#include "render/city/passes/shadows.h"

namespace {

// (x, y, z) of v with the given w.
vector4 xyz_w(const vector4& v, float w) { return vector4(v.x, v.y, v.z, w); }

// Packed doubles: lane j of a pair sums its products in the order the
// scalar form would (left to right, then rounded once by the conversion), so
// two elements at a time give the same bits as one at a time.
struct double_row {
  __m128d lo, hi;  // elements 0-1 and 2-3
};
[[gnu::always_inline]] inline double_row widen(const float* four) {
  const __m128 v = _mm_loadu_ps(four);
  return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
[[gnu::always_inline]] inline __m128 narrow(const __m128d& lo, const __m128d& hi) {
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// One row times the rows of a widened matrix, summed in double and rounded
// once.
[[gnu::always_inline]] inline __m128 row_times(const __m128& row, const double_row (&m)[4]) {
  const __m128d lo_in = _mm_cvtps_pd(row), hi_in = _mm_cvtps_pd(_mm_movehl_ps(row, row));
  const __m128d a0 = _mm_unpacklo_pd(lo_in, lo_in), a1 = _mm_unpackhi_pd(lo_in, lo_in);
  const __m128d a2 = _mm_unpacklo_pd(hi_in, hi_in), a3 = _mm_unpackhi_pd(hi_in, hi_in);
  const __m128d lo = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, m[0].lo), _mm_mul_pd(a1, m[1].lo)), _mm_mul_pd(a2, m[2].lo)),
      _mm_mul_pd(a3, m[3].lo));
  const __m128d hi = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, m[0].hi), _mm_mul_pd(a1, m[1].hi)), _mm_mul_pd(a2, m[2].hi)),
      _mm_mul_pd(a3, m[3].hi));
  return narrow(lo, hi);
}

// Cascade c's W' x S x bias into out[0..3], row by row: W'S is rounded
// before it meets the bias, and neither product goes through memory.
void shadow_texture_rows(const matrix4x4& object_to_world, uint32_t cascade, vector4* out) {
  double_row s[4], bias[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = widen(shadow_matrices[cascade].m[k]);
    bias[k] = widen(shadow_bias_matrices[cascade].m[k]);
  }
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int r = 0; r < 4; ++r) {
    // W': the w column taken as (0, 0, 0, 1).
    __m128 w = _mm_and_ps(_mm_loadu_ps(object_to_world.m[r]), xyz);
    if (r == 3) w = _mm_or_ps(w, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    _mm_store_ps(&out[r].x, row_times(row_times(w, s), bias));
  }
}

void put_rows(matrix4x4& m, const vector4* rows) {
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = rows[r].x, m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z, m.m[r][3] = rows[r].w;
  }
}

int32_t clamped_light_count(int32_t count) { return count < 0 ? 0 : (count > 4 ? 4 : count); }

// Light i's position, direction and falloff; its colour is the caller's.
void put_light(const object_lighting& l, vector4* image, int32_t i) {
  image[light_constants_first + i] = xyz_w(l.light_position[i], 0.0f);
  image[light_constants_first + 4 + i] = l.light_direction[i];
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

// A colour matrix widened once for every colour a filler grades with it
// (the image it writes may alias nothing it reads, but the compiler cannot
// know that and would widen the matrix again after every store).
class colour_grade {
 public:
  explicit colour_grade(const matrix4x4& m) {
    for (int k = 0; k < 4; ++k) rows_[k] = widen(m.m[k]);
  }
  // (x, y, z) through the matrix, each component below 0 made 0 (max with
  // 0 first keeps a NaN, as the test on the rounded value does), w 1.
  [[gnu::always_inline]] __m128 operator()(const vector4& c) const {
    const double_row v = widen(&c.x);
    const __m128d x = _mm_unpacklo_pd(v.lo, v.lo), y = _mm_unpackhi_pd(v.lo, v.lo);
    const __m128d z = _mm_unpacklo_pd(v.hi, v.hi);
    const __m128d lo = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, rows_[0].lo), _mm_mul_pd(y, rows_[1].lo)), _mm_mul_pd(z, rows_[2].lo)),
        rows_[3].lo);
    const __m128d hi = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, rows_[0].hi), _mm_mul_pd(y, rows_[1].hi)), _mm_mul_pd(z, rows_[2].hi)),
        rows_[3].hi);
    const __m128 g = _mm_max_ps(_mm_setzero_ps(), narrow(lo, hi));
    // (g.x, g.y, g.z, 1).
    return _mm_shuffle_ps(g, _mm_unpackhi_ps(g, _mm_set1_ps(1.0f)), _MM_SHUFFLE(1, 0, 1, 0));
  }
  void put(vector4* image, uint32_t slot, const vector4& c) const { _mm_store_ps(&image[slot].x, (*this)(c)); }

 private:
  double_row rows_[4];
};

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

vector4 grade_colour(const vector4& c, const matrix4x4& m) {
  alignas(16) float g[4];
  _mm_store_ps(g, colour_grade(m)(c));
  return vector4(g[0], g[1], g[2], g[3]);
}

matrix4x4 shadow_texture_matrix(const matrix4x4& object_to_world, uint32_t cascade) {
  vector4 rows[4];
  shadow_texture_rows(object_to_world, cascade, rows);
  matrix4x4 out;
  put_rows(out, rows);
  return out;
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
  const colour_grade grade(colour_matrix);
  for (uint32_t i = 0; i < 8; ++i) grade.put(image, 200 + i, l.ambient_color_hi[i]);
  for (uint32_t i = 0; i < 8; ++i) grade.put(image, 192 + i, l.ambient_color_lo[i]);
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
  colour_grade(ambient_colour_matrix).put(image, first, l.sky_color);
  const colour_grade light(light_colour_matrix);
  light.put(image, first + 2, l.sun_color);
  put_horizon_common(l, image, first);
  light.put(image, first + 8, l.night_color);
}

void copy_light_constants(const object_lighting& l, vector4* image, int32_t count) {
  const int32_t n = clamped_light_count(count);
  for (int32_t i = 0; i < n; ++i) {
    put_light(l, image, i);
    image[light_constants_first + 8 + i] = xyz_w(l.light_color[i], 0.0f);
  }
}

void set_light_constants(const object_lighting& l, vector4* image, const matrix4x4& light_colour_matrix,
                         int32_t count) {
  const int32_t n = clamped_light_count(count);
  const colour_grade grade(light_colour_matrix);
  for (int32_t i = 0; i < n; ++i) {
    put_light(l, image, i);
    grade.put(image, light_constants_first + 8 + i, l.light_color[i]);
  }
}

void set_shadow_texture_matrices(vector4* image, const matrix4x4& object_to_world, uint32_t first) {
  shadow_texture_rows(object_to_world, 0, image + first);
  shadow_texture_rows(object_to_world, 1, image + first + 4);
}

void set_shadow_texture_matrix(vector4* image, const matrix4x4& object_to_world, uint32_t cascade, uint32_t first) {
  shadow_texture_rows(object_to_world, cascade, image + first);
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
