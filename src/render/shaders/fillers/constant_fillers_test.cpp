/*
 * Checks the functions that fill shader constant images with lighting and shadow data, comparing
 * each result by slot, component and exact bits. The fixture builds one lighting record and a few
 * matrices, and its helpers turn the same data into a list of expected writes, recomputed by the
 * ref_ functions where the values are sums of products. A table test runs the fillers on images
 * prepared with canary values and looks for differences from that list, so a stray write counts as
 * much as a wrong one. The remaining tests pin edge cases: clamping, NaN, light counts, zero
 * matrices and the object's w column. The shadow matrices and biases are globals, so the fixture
 * saves them before each test and puts them back afterwards.
 */
#include "render/shaders/fillers/constant_fillers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/render_data/materials/constant_image_canary.h"
#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting_test_support.h"

namespace {

// A colour whose grade through the matrices below rounds differently when
// summed in float than when summed in double, in every component.
vector4 sensitive_colour(int i) {
  // The index moves x, y and z by different steps, so neighbouring colours differ in every
  // component. The w of 1000 or more is far from the 0 or 1 that colour writes put there, so a w
  // copied from the source would show up.
  const float k = static_cast<float>(i);
  return vector4(k * 0.0137f, k * 0.0291f + 0.1f, k * 0.0073f + 0.3f, 1000.0f + k);
}

// Sixteen elements from squares modulo 17, which gives an irregular pattern without a random
// source. The factors run 0, 1, 4, 9 in row 0, then 16, 8, 2, 15 in row 1, so the matrix is not
// symmetric and a transposed read gives other values.
matrix4x4 rows(float base, float step) {
  matrix4x4 m;
  // With base 0.37 and step 0.113, element [1][0] has i = 4, 16 % 17 = 16, and so becomes about
  // 2.178.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = base + step * static_cast<float>(i * i % 17);
  return m;
}

// A grading matrix for row vectors: rows 0 to 2 weight the input's x, y and z, and row 3 is a
// constant offset. The shift is added to all twelve used elements, so two matrices with different
// shifts cannot be swapped without changing the result.
matrix4x4 colour_matrix(float shift) {
  matrix4x4 m = rows(0.0f, 0.0f);
  const float e[4][3] = {{0.7f, 0.1f, 0.3f}, {0.2f, 0.9f, 0.15f}, {0.05f, 0.3f, 1.1f}, {0.013f, -0.021f, 0.017f}};
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 3; ++j) m.m[r][j] = e[r][j] + shift;
  // A large value here makes an accidental read visible: with an input w of 1 it would add 77 or
  // more to a fourth component that is expected to be exactly 1.
  m.m[0][3] = m.m[1][3] = m.m[2][3] = m.m[3][3] = 77.0f;  // the fourth column is not read
  return m;
}

// The references: in double then rounded once, or (to show that an input
// tells the two apart) accumulated in float.
float dot4(const float a[4], const float b[4], bool in_float) {
  // Each step here rounds to float, so the order of the four additions is part of the result.
  if (in_float) {
    float f = a[0] * b[0];
    f += a[1] * b[1];
    f += a[2] * b[2];
    f += a[3] * b[3];
    return f;
  }
  // The product of two floats has at most 48 significant bits and fits a double exactly, so only
  // the additions round before the final conversion. Casting one operand of each product is enough
  // to have the multiplication done in double.
  return static_cast<float>(static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                            static_cast<double>(a[2]) * b[2] + static_cast<double>(a[3]) * b[3]);
}

// Grades as row vector times matrix, one dot product per matrix column. The input w is replaced by
// 1 so that row 3 acts as an offset, and the output w is a constant 1.
vector4 ref_grade(const vector4& c, const matrix4x4& m, bool in_float) {
  const float p[4] = {c.x, c.y, c.z, 1.0f};
  float g[3];
  for (int j = 0; j < 3; ++j) {
    const float column[4] = {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]};
    g[j] = dot4(p, column, in_float);
    // The comparison is written so that a NaN fails it and is kept, and a -0 is kept too because 0
    // is not greater than -0. Using a max function here could change either case.
    if (0.0f > g[j]) g[j] = 0.0f;
  }
  return vector4(g[0], g[1], g[2], 1.0f);
}

// Plain a times b with every element rounded to float once, so a chain of two calls rounds between
// the products as well as at the end.
matrix4x4 ref_mul(const matrix4x4& a, const matrix4x4& b, bool in_float) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j) {
      // The columns of b are gathered into an array because dot4 wants four adjacent floats, while
      // a row of a can be passed as it is.
      const float column[4] = {b.m[0][j], b.m[1][j], b.m[2][j], b.m[3][j]};
      out.m[r][j] = dot4(a.m[r], column, in_float);
    }
  return out;
}

// Expected matrix for cascade c: object to world, then the cascade's matrix, then its bias, in row
// vector order. It reads the globals at the time of the call, so a test has to set them before it
// builds its expectations.
matrix4x4 ref_shadow(const matrix4x4& w, uint32_t c, bool in_float) {
  matrix4x4 affine = w;
  // The w column is forced to 0, 0, 0, 1 before multiplying, so whatever the object matrix holds
  // there has no effect.
  affine.m[0][3] = affine.m[1][3] = affine.m[2][3] = 0.0f;
  affine.m[3][3] = 1.0f;
  return ref_mul(ref_mul(affine, shadow_matrices[c], in_float), shadow_bias_matrices[c], in_float);
}

// Maps x and y from -1..1 to 0..1 and turns y over, leaving z alone. For a point with w = 1, x =
// -1 gives 0 and x = 1 gives 1, while y = 1 gives 0 and y = -1 gives 1.
matrix4x4 bias_matrix() {
  matrix4x4 b;
  b.set_identity();
  b.m[0][0] = 0.5f;
  b.m[1][1] = -0.5f;
  b.m[3][0] = b.m[3][1] = 0.5f;
  return b;
}

// An ordered list of expected writes, one entry per component. A component that has no entry is
// expected to keep its canary value, so leaving one out is a statement too.
struct writes {
  std::vector<constant_write> list;
  // Storing the bit pattern instead of the float lets -0 and +0 count as different and lets a NaN
  // be compared at all.
  void comp(uint32_t s, uint32_t c, float v) { list.push_back({s, c, std::bit_cast<uint32_t>(v)}); }
  void vec(uint32_t s, const vector4& v) {
    comp(s, 0, v.x), comp(s, 1, v.y), comp(s, 2, v.z), comp(s, 3, v.w);
  }
  // Takes three components from the vector and an explicit w, for slots where the source's own w
  // must not come through.
  void xyz(uint32_t s, const vector4& v, float w) { vec(s, vector4(v.x, v.y, v.z, w)); }
  // One matrix row per slot, so a matrix at slot 212 fills 212 to 215.
  void mat(uint32_t s, const matrix4x4& m) {
    for (uint32_t r = 0; r < 4; ++r) vec(s + r, vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]));
  }
};

// Holds the inputs shared by the tests and the helpers that describe what a filler should write.
// The helpers read the members when called, so a test that changes the lighting first gets
// matching expectations.
class ConstantFillers : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive the test, so their values are kept before anything below overwrites
    // them.
    saved_matrices[0] = shadow_matrices[0], saved_matrices[1] = shadow_matrices[1];
    saved_bias[0] = shadow_bias_matrices[0], saved_bias[1] = shadow_bias_matrices[1];
    lighting = distinct_object_lighting(1000.0f);
    // The running index gives each colour its own value: 3 to 5 for sky, sun and night, 6 to 9 for
    // the lights, 10 to 17 for the low ramp and 18 to 25 for the high one. A filler that mixes up
    // two sources therefore writes bits that do not match.
    int k = 3;
    for (vector4* c : {&lighting.sky_color, &lighting.sun_color, &lighting.night_color}) *c = sensitive_colour(k++);
    for (int i = 0; i < 4; ++i) lighting.light_color[i] = sensitive_colour(k++);
    for (int i = 0; i < 8; ++i) lighting.ambient_color_lo[i] = sensitive_colour(k++);
    for (int i = 0; i < 8; ++i) lighting.ambient_color_hi[i] = sensitive_colour(k++);
    // The two grading matrices differ by a small shift, so using the ambient one where the light
    // one belongs changes the result.
    ambient_m = colour_matrix(0.0f);
    light_m = colour_matrix(0.011f);
    object_to_world = rows(0.37f, 0.113f);
    // The cascades get different matrices but share one bias, so a swap of the cascades is visible
    // while a swap of the biases is not.
    shadow_matrices[0] = rows(-0.29f, 0.0731f);
    shadow_matrices[1] = rows(0.61f, -0.0457f);
    shadow_bias_matrices[0] = shadow_bias_matrices[1] = bias_matrix();
  }
  void TearDown() override {
    // Runs after a failed expectation too, so later tests in the same process find the globals as
    // they were.
    shadow_matrices[0] = saved_matrices[0], shadow_matrices[1] = saved_matrices[1];
    shadow_bias_matrices[0] = saved_bias[0], shadow_bias_matrices[1] = saved_bias[1];
  }

  // Expected writes of each filler, in double (false) or in float (true).
  void ramps(writes& w, uint32_t first, uint32_t plane) const {
    // The low ramp takes slots first to first + 7 and the high ramp the next eight. The plane has
    // its own slot because it does not follow directly: with first = 0 and plane = 40, slots 16 to
    // 39 must stay untouched.
    for (uint32_t i = 0; i < 8; ++i) w.vec(first + i, lighting.ambient_color_lo[i]);
    for (uint32_t i = 0; i < 8; ++i) w.vec(first + 8 + i, lighting.ambient_color_hi[i]);
    w.vec(plane, lighting.local_to_ambient);
  }
  void graded_ramps(writes& w, uint32_t plane, bool f) const {
    // The graded ramps have the fixed slots 192 to 207, and only the plane's slot varies. The
    // plane is copied without grading, since it is not a colour.
    for (uint32_t i = 0; i < 8; ++i) w.vec(192 + i, ref_grade(lighting.ambient_color_lo[i], ambient_m, f));
    for (uint32_t i = 0; i < 8; ++i) w.vec(200 + i, ref_grade(lighting.ambient_color_hi[i], ambient_m, f));
    w.vec(plane, lighting.local_to_ambient);
  }
  void gobo(writes& w, uint32_t first) const {
    for (uint32_t r = 0; r < 4; ++r) {
      const vector4& g = lighting.gobo_matrix[r];
      // Halving a float of ordinary size is exact, so this scaling gives the same bits in float
      // and double and its rows need no second reference.
      w.vec(first + r, vector4(g.x * 0.5f, g.y, g.z * 0.5f, g.w));
    }
  }
  void fog(writes& w, uint32_t first) const {
    // The order of this array is the slot order. With first = 228, the eye vector is expected in
    // 228 and fogs_per_meter in 232.
    const vector4* v[5] = {&lighting.fog_eye_to_local, &lighting.fog_normal, &lighting.fog_position0,
                           &lighting.fog_position1, &lighting.fogs_per_meter};
    for (uint32_t i = 0; i < 5; ++i) w.vec(first + i, *v[i]);
  }
  void fog_colours(writes& w, uint32_t first) const {
    w.vec(first, lighting.depthfog_color);
    w.vec(first + 1, lighting.depthfog_control);
    w.vec(first + 2, lighting.fog_color);
  }
  // Nine consecutive slots starting at h, mixing colours, directions and angles. Graded colours
  // end in w = 1 and copied ones in w = 0, so the two variants differ in w as well as in the
  // colour.
  void horizon(writes& w, uint32_t h, bool graded, bool f) const {
    const vector4& l = lighting.sky_color;
    // The sky colour goes through the ambient matrix, while the sun and night colours below go
    // through the light matrix.
    w.vec(h, graded ? ref_grade(l, ambient_m, f) : vector4(l.x, l.y, l.z, 0.0f));
    w.xyz(h + 1, lighting.sky_direction, 0.0f);
    const vector4& s = lighting.sun_color;
    w.vec(h + 2, graded ? ref_grade(s, light_m, f) : vector4(s.x, s.y, s.z, 0.0f));
    w.vec(h + 3, lighting.sun_direction);
    w.vec(h + 4, lighting.sun_angles);
    w.xyz(h + 5, lighting.bounce_direction, 0.0f);
    w.vec(h + 6, lighting.bounce_angles);
    // Only x of this slot is written. For h = 46 that is slot 53, whose y, z and w must still hold
    // the canary.
    w.comp(h + 7, 0, lighting.bounce_ratio.x);
    const vector4& n = lighting.night_color;
    w.vec(h + 8, graded ? ref_grade(n, light_m, f) : vector4(n.x, n.y, n.z, 0.0f));
  }
  // The data is laid out by field, not by light: positions from 13, directions from 17, colours
  // from 21, falloffs from 25. The stride of four stays the same for smaller counts, so two lights
  // use 13, 14, 17, 18, 21, 22, 25 and 26.
  void lights(writes& w, int count, bool graded, bool f) const {
    for (int i = 0; i < count; ++i) {
      w.xyz(13 + i, lighting.light_position[i], 0.0f);
      w.vec(17 + i, lighting.light_direction[i]);
      const vector4& c = lighting.light_color[i];
      w.vec(21 + i, graded ? ref_grade(c, light_m, f) : vector4(c.x, c.y, c.z, 0.0f));
      w.vec(25 + i, lighting.light_falloff[i]);
    }
  }
  void irradiance(writes& w, uint32_t first) const {
    // Nine vectors in a row, each with its w replaced by 0.
    for (uint32_t k = 0; k < 9; ++k) w.xyz(first + k, lighting.diffuse_irradiance[k], 0.0f);
  }

  object_lighting lighting;
  matrix4x4 ambient_m, light_m, object_to_world;
  matrix4x4 saved_matrices[2], saved_bias[2];
};

// One row of the table test: run produces the filled image, and expect appends the matching writes
// in either precision. Both may refer to locals of the test, so a row must not outlive it.
struct filler_row {
  const char* name;
  std::function<std::vector<vector4>()> run;
  std::function<void(writes&, bool in_float)> expect;
  // Set this only for rows whose expectation changes with in_float. A copied row gives the same
  // list both ways and would fail the check that the two lists differ.
  bool computed;  // the values are sums of products, not copies
};

template <class Image, class F>
std::function<std::vector<vector4>()> on(F fill) {
  // Wraps a filler for one image type so that images of different types and sizes fit the same
  // table. The callable is copied into the closure, but whatever it captured by reference still
  // has to be alive when it runs.
  return [fill] {
    // Each run starts from a new canary image, so no row sees what another one wrote.
    Image image = constant_canary_image<Image>();
    fill(image);
    // The slots are copied out because the image is a local, and the vector's length then carries
    // the image's size to the comparison.
    return std::vector<vector4>(image.slot, image.slot + Image::size);
  };
}

// Every instance writes exactly its slots and components, bit for bit as
// double-then-round gives them; every computed row's input gives other bits
// when summed in float.
TEST_F(ConstantFillers, EachInstanceWritesExactlyItsSlotsBitForBit) {
  namespace k = kind_images;
  // Short names for the fixture's inputs. The table's lambdas capture these by reference, and they
  // are called before the test body ends.
  const object_lighting& l = lighting;
  const matrix4x4 &am = ambient_m, &lm = light_m, &w = object_to_world;
  const auto none = [](writes&, bool) {};
  (void)none;
  // The expected slots are written out by hand in each row instead of being derived from the
  // filler. For example, cascade matrices at 212 mean cascade 0 in 212 to 215 and cascade 1 in 216
  // to 219. The single cascade rows share their slots in pairs, so only the matrix values tell
  // cascade 0 from cascade 1. A new filler needs a row here with an image type that has the slots
  // it writes.
  const filler_row table[] = {
      {"put_ambient", on<k::qn_phat_vs>([&](auto& i) { lighting_context_put_ambient(l, i); }),
       [&](writes& x, bool) { ramps(x, 0, 40); }, false},
      {"put_ambient_vs0", on<k::qn_road_vs>([&](auto& i) { lighting_context_put_ambient_vs0(l, i); }),
       [&](writes& x, bool) { ramps(x, 0, 32); }, false},
      {"put_ambient_vs36", on<k::qn_bush_vs>([&](auto& i) { lighting_context_put_ambient_vs36(l, i); }),
       [&](writes& x, bool) { ramps(x, 0, 36); }, false},
      {"put_ambient_vs0_24", on<k::qn_retrofit_vs>([&](auto& i) { lighting_context_put_ambient_vs0_24(l, i); }),
       [&](writes& x, bool) { ramps(x, 0, 24); }, false},
      {"put_ambient_vs5_21",
       on<k::building_lod_vertex_constants>([&](auto& i) { lighting_context_put_ambient_vs5_21(l, i); }),
       [&](writes& x, bool) { ramps(x, 5, 21); }, false},
      {"put_tinted_ambient_char_vs192",
       on<k::qn_phatchar_vs>([&](auto& i) { lighting_context_put_tinted_ambient_char_vs192(l, i, am); }),
       [&](writes& x, bool f) { graded_ramps(x, 224, f); }, true},
      {"put_tinted_ambient_vs192",
       on<k::qn_decalchar_vs>([&](auto& i) { lighting_context_put_tinted_ambient_vs192(l, i, am); }),
       [&](writes& x, bool f) { graded_ramps(x, 236, f); }, true},
      {"put_gobo_matrix", on<k::qn_bush_vs>([&](auto& i) { lighting_context_put_gobo_matrix(l, i); }),
       [&](writes& x, bool) { gobo(x, 16); }, false},
      {"put_gobo_matrix_vs220",
       on<k::qn_phatquellan_vs>([&](auto& i) { lighting_context_put_gobo_matrix_vs220(l, i); }),
       [&](writes& x, bool) { gobo(x, 220); }, false},
      {"put_gobo_matrix_vs208", on<k::qn_decalchar_vs>([&](auto& i) { lighting_context_put_gobo_matrix_vs208(l, i); }),
       [&](writes& x, bool) { gobo(x, 208); }, false},
      {"put_fog_volume_vs228",
       on<k::qn_phatquellan_vs>([&](auto& i) { lighting_context_put_fog_volume_vs228(l, i); }),
       [&](writes& x, bool) { fog(x, 228); }, false},
      {"put_fog_volume_vs226",
       on<k::qn_phatpalettecharnormal_vs>([&](auto& i) { lighting_context_put_fog_volume_vs226(l, i); }),
       [&](writes& x, bool) { fog(x, 226); }, false},
      {"put_fog_volume_vs237", on<k::qn_decalchar_vs>([&](auto& i) { lighting_context_put_fog_volume_vs237(l, i); }),
       [&](writes& x, bool) { fog(x, 237); }, false},
      {"put_fog_volume", on<k::qn_decal_vs>([&](auto& i) { lighting_context_put_fog_volume(l, i); }),
       [&](writes& x, bool) { fog(x, 41); }, false},
      {"put_fog_volume_vs37", on<k::qn_babyphatnormal_vs>([&](auto& i) { lighting_context_put_fog_volume_vs37(l, i); }),
       [&](writes& x, bool) { fog(x, 37); }, false},
      {"put_fog_volume_vs34",
       on<k::qn_phat_palette_normal_vs>([&](auto& i) { lighting_context_put_fog_volume_vs34(l, i); }),
       [&](writes& x, bool) { fog(x, 34); }, false},
      {"put_fog_volume_vs33", on<k::qn_road_vs>([&](auto& i) { lighting_context_put_fog_volume_vs33(l, i); }),
       [&](writes& x, bool) { fog(x, 33); }, false},
      {"put_fog_volume_vs26", on<k::qn_retrofit_vs>([&](auto& i) { lighting_context_put_fog_volume_vs26(l, i); }),
       [&](writes& x, bool) { fog(x, 26); }, false},
      {"put_fog_volume_vs25", on<k::qn_citylod_vs>([&](auto& i) { lighting_context_put_fog_volume_vs25(l, i); }),
       [&](writes& x, bool) { fog(x, 25); }, false},
      {"put_fog_volume_vs22",
       on<k::building_lod_vertex_constants>([&](auto& i) { lighting_context_put_fog_volume_vs22(l, i); }),
       [&](writes& x, bool) { fog(x, 22); }, false},
      {"put_cascade_matrices_vs212",
       on<k::qn_phatcharnormal_vs>([&](auto& i) { shadow_put_cascade_matrices_vs212(i, w); }),
       [&](writes& x, bool f) { x.mat(212, ref_shadow(w, 0, f)), x.mat(216, ref_shadow(w, 1, f)); }, true},
      {"put_cascade_matrices_vs20", on<k::qn_phatnormal_vs>([&](auto& i) { shadow_put_cascade_matrices_vs20(i, w); }),
       [&](writes& x, bool f) { x.mat(20, ref_shadow(w, 0, f)), x.mat(24, ref_shadow(w, 1, f)); }, true},
      {"put_cascade_matrices_vs24",
       on<k::qn_phat_palette_vs>([&](auto& i) { shadow_put_cascade_matrices_vs24(i, w); }),
       [&](writes& x, bool f) { x.mat(24, ref_shadow(w, 0, f)), x.mat(28, ref_shadow(w, 1, f)); }, true},
      {"put_cascade_matrices_vs28", on<k::qn_decal_vs>([&](auto& i) { shadow_put_cascade_matrices_vs28(i, w); }),
       [&](writes& x, bool f) { x.mat(28, ref_shadow(w, 0, f)), x.mat(32, ref_shadow(w, 1, f)); }, true},
      {"put_cascade_matrices_vs228",
       on<k::qn_decalchar_vs>([&](auto& i) { shadow_put_cascade_matrices_vs228(i, w); }),
       [&](writes& x, bool f) { x.mat(228, ref_shadow(w, 0, f)), x.mat(232, ref_shadow(w, 1, f)); }, true},
      {"put_cascade0_matrix_vs24", on<k::qn_road_vs>([&](auto& i) { shadow_put_cascade0_matrix_vs24(i, w); }),
       [&](writes& x, bool f) { x.mat(24, ref_shadow(w, 0, f)); }, true},
      {"put_cascade1_matrix_vs24", on<k::qn_road_vs>([&](auto& i) { shadow_put_cascade1_matrix_vs24(i, w); }),
       [&](writes& x, bool f) { x.mat(24, ref_shadow(w, 1, f)); }, true},
      {"put_cascade0_matrix_vs20", on<k::qn_phatnormal_vs>([&](auto& i) { shadow_put_cascade0_matrix_vs20(i, w); }),
       [&](writes& x, bool f) { x.mat(20, ref_shadow(w, 0, f)); }, true},
      {"put_cascade1_matrix_vs20", on<k::qn_phatnormal_vs>([&](auto& i) { shadow_put_cascade1_matrix_vs20(i, w); }),
       [&](writes& x, bool f) { x.mat(20, ref_shadow(w, 1, f)); }, true},
      {"put_horizon_map_vs38", on<k::qn_road_vs>([&](auto& i) { lighting_context_put_horizon_map_vs38(l, i); }),
       [&](writes& x, bool) { x.vec(38, l.horizon_map_matrix_u), x.vec(39, l.horizon_map_matrix_v); }, false},
      {"put_fog_colors_ps25", on<k::qn_retrofit_ps>([&](auto& i) { lighting_context_put_fog_colors_ps25(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 25); }, false},
      {"put_fog_colors_ps26", on<k::qn_road_ps>([&](auto& i) { lighting_context_put_fog_colors_ps26(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 26); }, false},
      {"put_fog_colors_ps43", on<k::qn_phatchar_ps>([&](auto& i) { lighting_context_put_fog_colors_ps43(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 43); }, false},
      {"put_fog_colors_ps46", on<k::qn_decalchar_ps>([&](auto& i) { lighting_context_put_fog_colors_ps46(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 46); }, false},
      {"put_fog_colors_ps21", on<k::qn_citylod_ps>([&](auto& i) { lighting_context_put_fog_colors_ps21(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 21); }, false},
      {"put_fog_colors_ps17",
       on<k::building_lod_pixel_constants>([&](auto& i) { lighting_context_put_fog_colors_ps17(l, i); }),
       [&](writes& x, bool) { fog_colours(x, 17); }, false},
      {"put_horizon_ps46", on<k::qn_phat_palette_ps>([&](auto& i) { lighting_context_put_horizon_ps46(l, i); }),
       [&](writes& x, bool f) { horizon(x, 46, false, f); }, false},
      {"put_horizon_ps47", on<k::qn_decal_ps>([&](auto& i) { lighting_context_put_horizon_ps47(l, i); }),
       [&](writes& x, bool f) { horizon(x, 47, false, f); }, false},
      {"put_horizon_ps50", on<k::qn_decal_ps>([&](auto& i) { lighting_context_put_horizon_ps50(l, i); }),
       [&](writes& x, bool f) { horizon(x, 50, false, f); }, false},
      {"put_horizon_ps29", on<k::qn_roadlod_ps>([&](auto& i) { lighting_context_put_horizon_ps29(l, i); }),
       [&](writes& x, bool f) { horizon(x, 29, false, f); }, false},
      {"put_horizon_ps30", on<k::qn_road_ps>([&](auto& i) { lighting_context_put_horizon_ps30(l, i); }),
       [&](writes& x, bool f) { horizon(x, 30, false, f); }, false},
      {"put_horizon_ps25", on<k::qn_citylod_ps>([&](auto& i) { lighting_context_put_horizon_ps25(l, i); }),
       [&](writes& x, bool f) { horizon(x, 25, false, f); }, false},
      {"put_horizon_ps44", on<k::qn_bush_ps>([&](auto& i) { lighting_context_put_horizon_ps44(l, i); }),
       [&](writes& x, bool f) { horizon(x, 44, false, f); }, false},
      {"put_horizon_ps21",
       on<k::building_lod_pixel_constants>([&](auto& i) { lighting_context_put_horizon_ps21(l, i); }),
       [&](writes& x, bool f) { horizon(x, 21, false, f); }, false},
      {"put_tinted_horizon_ps48",
       on<k::qn_phatquellan_ps>([&](auto& i) { lighting_context_put_tinted_horizon_ps48(l, i, am, lm); }),
       [&](writes& x, bool f) { horizon(x, 48, true, f); }, true},
      {"put_tinted_horizon_ps47",
       on<k::qn_phatcharnormal_ps>([&](auto& i) { lighting_context_put_tinted_horizon_ps47(l, i, am, lm); }),
       [&](writes& x, bool f) { horizon(x, 47, true, f); }, true},
      {"put_tinted_horizon_ps46",
       on<k::qn_phatpalettecharnormal_ps>([&](auto& i) { lighting_context_put_tinted_horizon_ps46(l, i, am, lm); }),
       [&](writes& x, bool f) { horizon(x, 46, true, f); }, true},
      {"put_tinted_horizon_ps50",
       on<k::qn_decalchar_ps>([&](auto& i) { lighting_context_put_tinted_horizon_ps50(l, i, am, lm); }),
       [&](writes& x, bool f) { horizon(x, 50, true, f); }, true},
      {"put_lights_ps13", on<k::qn_bush_ps>([&](auto& i) { lighting_context_put_lights_ps13(l, i, 4); }),
       [&](writes& x, bool f) { lights(x, 4, false, f); }, false},
      {"put_tinted_lights_ps13",
       on<k::qn_phatpalettechar_ps>([&](auto& i) { lighting_context_put_tinted_lights_ps13(l, i, lm, 4); }),
       [&](writes& x, bool f) { lights(x, 4, true, f); }, true},
      {"put_special_effects_matrix",
       on<k::qn_citylod_ps>([&](auto& i) { lighting_context_put_special_effects_matrix(l, i); }),
       [&](writes& x, bool) {
         // Rows go to slots 9 to 12 as they are, without the halving that the gobo rows get.
         for (uint32_t r = 0; r < 4; ++r) x.vec(9 + r, l.special_effects_matrix[r]);
       },
       false},
      {"put_irradiance", on<k::qn_roadlod_ps>([&](auto& i) { lighting_context_put_irradiance(l, i); }),
       [&](writes& x, bool) { irradiance(x, 0); }, false},
      {"put_irradiance_ps5",
       on<k::building_lod_pixel_constants>([&](auto& i) { lighting_context_put_irradiance_ps5(l, i); }),
       [&](writes& x, bool) { irradiance(x, 5); }, false},
      {"put_ambient_direction_ps22",
       on<k::qn_road_ps>([&](auto& i) { lighting_context_put_ambient_direction_ps22(l, i); }),
       [&](writes& x, bool) { x.xyz(22, l.ambient_direction, 0.0f), irradiance(x, 0); }, false},
      {"put_ambient_direction_ps38",
       on<k::qn_phatchar_ps>([&](auto& i) { lighting_context_put_ambient_direction_ps38(l, i); }),
       [&](writes& x, bool) { x.xyz(38, l.ambient_direction, 0.0f), irradiance(x, 0); }, false},
      {"put_ambient_direction_ps41",
       on<k::qn_decal_ps>([&](auto& i) { lighting_context_put_ambient_direction_ps41(l, i); }),
       [&](writes& x, bool) { x.xyz(41, l.ambient_direction, 0.0f), irradiance(x, 0); }, false},
  };
  for (const filler_row& row : table) {
    SCOPED_TRACE(row.name);
    const std::vector<vector4> image = row.run();
    writes exact;
    row.expect(exact, false);
    // The whole image is compared, including slots with no expected write.
    const std::vector<std::string> wrong =
        constant_canary_differences(image.data(), static_cast<uint32_t>(image.size()), exact.list);
    // The first entry is read only if there is one, because the message must not index an empty
    // vector.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first: " << (wrong.empty() ? "" : wrong[0]);
    // Copied values involve no rounding, so there is nothing to tell apart and the second pass is
    // skipped.
    if (!row.computed) continue;
    writes in_float;
    row.expect(in_float, true);
    size_t differing = 0;
    // The lists can be compared by index because the same expect function built both, in the same
    // order and with the same length. Each unequal pair adds 1.
    for (size_t i = 0; i < exact.list.size(); ++i) differing += exact.list[i].bits != in_float.list[i].bits;
    // If both ways of summing gave the same bits, the exact comparison above could not show which
    // one the filler uses, so an insensitive input is a failure in its own right.
    EXPECT_GT(differing, 0u) << "this input does not tell double from float";
  }
}

// Calls the grading function directly with small inputs whose results can be worked out by hand.
TEST_F(ConstantFillers, GradingClampsBelowZeroKeepsNanAndGivesWOne) {
  matrix4x4 identity;
  identity.set_identity();
  // Subtracts 1 from each component, so the colour 0.5, 1, 2.5 becomes -0.5, 0, 1.5 and the first
  // is clamped to 0. The zero in the corner shows that the output w of 1 does not come from the
  // matrix.
  matrix4x4 lowered = identity;
  lowered.m[3][0] = lowered.m[3][1] = lowered.m[3][2] = -1.0f;
  lowered.m[3][3] = 0.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Nothing of the fourth column or the colour's w reaches the result.
  matrix4x4 nan_column = identity;
  for (int r = 0; r < 4; ++r) nan_column.m[r][3] = nan;
  // Every product and the offset -0: the sum is -0, which is not below 0.
  matrix4x4 negative_zero = identity;
  negative_zero.m[3][0] = negative_zero.m[3][1] = negative_zero.m[3][2] = -0.0f;
  // The matrices are held by pointer to the locals above, so several cases can share one.
  struct {
    vector4 colour;
    const matrix4x4* m;
    vector4 graded;
  } const cases[] = {
      {{0.25f, -0.5f, 3.0f, 9.0f}, &identity, {0.25f, 0.0f, 3.0f, 1.0f}},
      {{0.5f, 1.0f, 2.5f, 0.0f}, &lowered, {0.0f, 0.0f, 1.5f, 1.0f}},
      // A NaN reaches every sum (NaN x 0 is NaN) and passes the clamp.
      {{nan, -2.0f, 0.0f, 0.0f}, &identity, {nan, nan, nan, 1.0f}},
      {{0.25f, 0.5f, 0.75f, nan}, &nan_column, {0.25f, 0.5f, 0.75f, 1.0f}},
      {{-0.0f, -0.0f, -0.0f, 0.0f}, &negative_zero, {-0.0f, -0.0f, -0.0f, 1.0f}},
  };
  // Bit for bit, a NaN matching any NaN.
  const auto same = [](float a, float b) {
    // NaN needs its own branch because its payload and sign bits may vary. The bit comparison for
    // the rest is what separates -0 from 0, which == would treat as equal.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
  };
  for (const auto& c : cases) {
    const vector4 g = grade_colour(c.colour, *c.m);
    EXPECT_TRUE(same(g.x, c.graded.x) && same(g.y, c.graded.y) && same(g.z, c.graded.z))
        << c.colour.x << " -> " << g.x << " " << g.y << " " << g.z;
    EXPECT_TRUE(same(g.w, 1.0f)) << g.w;
  }
}

// Uses literal results instead of the fixture's helper, so an error in the helper's own scaling
// could not hide here.
TEST_F(ConstantFillers, TheGoboRowIsScaledHalfInXAndZ) {
  lighting.gobo_matrix[2] = vector4(2.0f, 4.0f, 6.0f, 8.0f);
  kind_images::qn_phatchar_vs image = constant_canary_image<kind_images::qn_phatchar_vs>();
  lighting_context_put_gobo_matrix_vs220(lighting, image);
  // Row 2 of a matrix that starts at slot 220.
  const vector4& row = image.slot[222];
  EXPECT_EQ(row.x, 1.0f);
  EXPECT_EQ(row.y, 4.0f);
  EXPECT_EQ(row.z, 3.0f);
  EXPECT_EQ(row.w, 8.0f);
}

// The count is clamped to the four lights the record holds.
TEST_F(ConstantFillers, TheLightCountIsClampedToZeroToFour) {
  // A fifth light would put its position in slot 13 + 4 = 17, which belongs to the first light's
  // direction. That is why a count of 5 has to write the same slots as 4, and a negative count
  // none.
  const struct {
    int32_t count;
    int written;
  } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {4, 4}, {5, 4}, {1000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    kind_images::qn_bush_ps copied = constant_canary_image<kind_images::qn_bush_ps>();
    // The copying and the grading filler both receive the raw count, so the clamp is checked in
    // each of them.
    lighting_context_put_lights_ps13(lighting, copied, c.count);
    kind_images::qn_phatchar_ps graded = constant_canary_image<kind_images::qn_phatchar_ps>();
    lighting_context_put_tinted_lights_ps13(lighting, graded, light_m, c.count);
    writes plain, tinted;
    lights(plain, c.written, false, false);
    lights(tinted, c.written, true, false);
    // With fewer than four lights this also checks that the slots of the unused lights keep their
    // canary values.
    EXPECT_TRUE(constant_canary_differences(copied.slot, copied.size, plain.list).empty());
    EXPECT_TRUE(constant_canary_differences(graded.slot, graded.size, tinted.list).empty());
  }
}

TEST_F(ConstantFillers, ShadowMatricesAreZeroBeforeAnyShadowPass) {
  // Only the cascade matrices are cleared. The object matrix and the biases keep their nonzero
  // values, so the zeros must come from the multiplication.
  shadow_matrices[0] = shadow_matrices[1] = matrix4x4{};
  kind_images::qn_phatchar_vs image = constant_canary_image<kind_images::qn_phatchar_vs>();
  shadow_put_cascade_matrices_vs212(image, object_to_world);
  // Covers both cascades, four slots each.
  for (uint32_t s = 212; s < 220; ++s) {
    const vector4& v = image.slot[s];
    // Compared by value, because a negative element times zero gives -0 and the sign of a zero
    // does not matter here.
    EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f) << s;
  }
}

// An identity object and cascade give the bias itself, whatever the
// object's w column holds.
TEST_F(ConstantFillers, AnIdentityInputGivesTheBiasMatrix) {
  matrix4x4 identity;
  identity.set_identity();
  shadow_matrices[0] = shadow_matrices[1] = identity;
  matrix4x4 object = identity;
  // Used as they stand, these w values would carry into the product: the 7 alone would turn the
  // bias offset of 0.5 into 3.5.
  object.m[0][3] = 5.0f, object.m[1][3] = -3.0f, object.m[3][3] = 7.0f;
  kind_images::qn_decalchar_vs image = constant_canary_image<kind_images::qn_decalchar_vs>();
  shadow_put_cascade_matrices_vs228(image, object);
  const matrix4x4 bias = bias_matrix();
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t r = 0; r < 4; ++r) {
      // Cascade c starts at 228 + 4c, so row 2 of cascade 1 is slot 234.
      const vector4& v = image.slot[228 + 4 * c + r];
      EXPECT_EQ(v.x, bias.m[r][0]);
      EXPECT_EQ(v.y, bias.m[r][1]);
      EXPECT_EQ(v.z, bias.m[r][2]);
      EXPECT_EQ(v.w, bias.m[r][3]);
    }
}

}  // namespace
