#include "render/shaders/programs/phat_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Each stage answers one texel; the shadow stages may answer by position.
struct fake_textures : phat_texture_reader {
  vector4 texel[12] = {};
  vector4 cube = {0, 0, 0, 0};
  // When set, shadow map 0's stored depth at (u, v); taps are counted.
  float (*shadow0)(float u, float v) = nullptr;
  mutable int taps[12] = {};
  vector4 sample(int stage, float u, float v) const override {
    ++taps[stage];
    if (stage == 1 && shadow0 != nullptr) return {shadow0(u, v), 0, 0, 0};
    return texel[stage];
  }
  vector4 sample_cube(float, float, float) const override { return cube; }
};

// One pair's registers, written through its record.
struct program {
  int group, variant;
  std::vector<float> registers = std::vector<float>(224 * 4, 0.0f);
  const phat_variant_record& record() const { return phat_variant_records[phat_pair_index(group, variant)]; }
  void set(phat_constant c, vector4 v, int element = 0) {
    const int r = record().registers[c];
    ASSERT_GE(r, 0) << phat_constant_names[c];
    float* f = &registers[4 * (r + element)];
    f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w;
  }
  phat_program_input input() const { return {group, variant, registers.data(), 224}; }
};

// A pixel at the origin facing +z, at depth 0.5 in both cascades.
phat_pixel_inputs pixel() {
  phat_pixel_inputs in{};
  in.texcoord[0] = {0, 0, 0, 1};
  in.texcoord[2] = {0, 0, 1, 0};  // normal +z
  in.texcoord[5] = {0.5f, 0.5f, 0.5f, 1};  // cascade 0: depth 0.5
  in.texcoord[6] = {0.5f, 0.5f, 0.5f, 1};
  return in;
}

// The shadow factor of the shadowed variants of group 5 (diffuse only):
// variants 1 (one map) and 2 (two maps), the fade start far off.
TEST(phat_shading, shadow_factor_of_one_and_two_maps_and_near_the_eye) {
  struct row {
    const char* name;
    int variant;
    float stored0, stored1;  // depth in the maps
    float d;
    float s;
  } rows[] = {
      {"one map lit: 9/12 + 1/36", 1, 1.0f, 0.0f, 10.0f, 7.0f / 9.0f},
      {"one map shadowed: 1/36", 1, 0.0f, 0.0f, 10.0f, 1.0f / 36.0f},
      {"two maps lit", 2, 1.0f, 1.0f, 10.0f, 1.0f},
      {"two maps shadowed", 2, 0.0f, 0.0f, 10.0f, 0.16f},
      {"within 4 units: unshadowed", 2, 0.0f, 0.0f, 3.9f, 1.0f},
      {"at 4.5 units: half the shadow", 2, 0.0f, 0.0f, 4.5f, 0.58f},
      {"one map at 4.5 units", 1, 0.0f, 0.0f, 4.5f, (1.0f + 1.0f / 36.0f) / 2.0f},
      {"no shadow maps", 0, 0.0f, 0.0f, 10.0f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    program p{5, r.variant};
    if (r.variant != 0) p.set(phat_shadow_distance, {100, 200, 0, 0});
    fake_textures t;
    t.texel[1] = {r.stored0, 0, 0, 0};
    t.texel[2] = {r.stored1, 0, 0, 0};
    EXPECT_NEAR(phat_shadow_factor(p.input(), pixel(), t, r.d), r.s, 1e-6f);
    if (r.variant == 1) {
      EXPECT_EQ(t.taps[1], 9);
    }
    if (r.variant == 2) {
      EXPECT_EQ(t.taps[1] + t.taps[2], 2);
    }
  }
}

// The nine taps sit a texel of a 1024 map apart around the pixel: two of
// them off the lit square leave 7 of 9.
TEST(phat_shading, the_one_map_taps_are_a_texel_apart) {
  program p{5, 1};
  p.set(phat_shadow_distance, {100, 200, 0, 0});
  fake_textures t;
  t.shadow0 = [](float u, float v) { return u > 0.5f + 0.5f / 1024 && v != 0.5f ? 0.0f : 1.0f; };
  const float s = phat_shadow_factor(p.input(), pixel(), t, 10);
  EXPECT_NEAR(s, 7.0f / 12.0f + 1.0f / 36.0f, 1e-6f);
}

// Past the fade start the shadow thins out to nothing at the fade end.
TEST(phat_shading, the_shadow_fades_between_the_two_distances) {
  program p{5, 2};
  p.set(phat_shadow_distance, {15, 114.8f, 0, 0});
  fake_textures t;  // both maps shadowed
  EXPECT_NEAR(phat_shadow_factor(p.input(), pixel(), t, 14.0f), 0.16f, 1e-6f);
  EXPECT_NEAR(phat_shadow_factor(p.input(), pixel(), t, 64.9f), 0.16f + 0.84f * 0.5f, 1e-5f);
  EXPECT_NEAR(phat_shadow_factor(p.input(), pixel(), t, 200.0f), 1.0f, 1e-6f);
}

// A pixel lit by one light only through the specular sum (no albedo,
// fresnel 1, light colour (0.5, 0.25, 1) at full attenuation) facing away
// from the reflection: with k = 0 the light adds its whole colour, with
// k = 64 nothing.
TEST(phat_shading, a_zero_exponent_takes_each_lights_full_colour_as_specular) {
  for (const float e : {0.0f, 1.0f}) {
    SCOPED_TRACE(e);
    program p{3, 0};  // diffuse and specularity maps, 2 lights
    p.set(phat_eye, {0, 0, 10, 0});
    p.set(phat_fresnel, {0, 0, 1, 0});
    // Specularity 1 × 1 + 0, specular exponent 0 × 1 + e (no map: texel 1).
    p.set(phat_effects_mul, {1, 0, 0, 0});
    p.set(phat_effects_add, {0, e, 0, 0});
    p.set(phat_light_position, {0, 0, -10, 0});  // behind the surface
    p.set(phat_light_color, {0.5f, 0.25f, 1, 0});
    p.set(phat_light_falloff, {0, 1, 0, 1});
    p.set(phat_depthfog_control, {0, 0, 1, 0});
    fake_textures t;
    t.texel[6] = {1, 0, 0, 0};  // specularity 1
    const vector4 out = phat_shade_pixel(p.input(), pixel(), t);
    const float full = e == 0.0f ? 1.0f : 0.0f;
    EXPECT_NEAR(out.x, 0.5f * full, 1e-6f);
    EXPECT_NEAR(out.y, 0.25f * full, 1e-6f);
    EXPECT_NEAR(out.z, 1.0f * full, 1e-6f);
  }
}

// Without an opacity map the opacity is 1: alpha is saturate(x + y).
TEST(phat_shading, alpha_without_an_opacity_map_is_the_saturated_sum) {
  const struct {
    vector4 mad;
    float alpha;
  } rows[] = {{{0.25f, 0.5f, 9, 0}, 0.75f}, {{2, 0, 0, 0}, 1}, {{-1, 0.5f, 0, 0}, 0}};
  for (const auto& r : rows) {
    program p{5, 0};
    p.set(phat_opacity_mad, r.mad);
    fake_textures t;
    t.texel[5] = {0.1f, 0, 0, 0};  // a map the group does not sample
    EXPECT_FLOAT_EQ(phat_shade_pixel(p.input(), pixel(), t).w, r.alpha);
  }
  // Group 17 reads its opacity map.
  program p{17, 0};
  p.set(phat_opacity_mad, {0.5f, 0.25f, 0, 0});
  fake_textures t;
  t.texel[5] = {0.5f, 0, 0, 0};
  EXPECT_FLOAT_EQ(phat_shade_pixel(p.input(), pixel(), t).w, 0.5f);
}

// The programs' arithmetic at its edges.
TEST(phat_shading, arithmetic_gives_one_answer_where_hardware_differs) {
  EXPECT_EQ(phat_saturate(nan), 0.0f);
  EXPECT_EQ(phat_saturate(-2), 0.0f);
  EXPECT_EQ(phat_saturate(2), 1.0f);
  EXPECT_EQ(phat_sqrt(-1), 0.0f);
  EXPECT_EQ(phat_sqrt(nan), 0.0f);
  EXPECT_EQ(phat_sqrt(4), 2.0f);
  const vector4 zero = phat_normalise({0, 0, 0, 5});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  EXPECT_EQ(phat_normalise({nan, 0, 0, 0}).x, 0.0f);
  EXPECT_FLOAT_EQ(phat_normalise({3, 0, 4, 1}).z, 0.8f);
  EXPECT_EQ(phat_pow(0, 0), 1.0f);
  EXPECT_EQ(phat_pow(0, -1), 1.0f);
  EXPECT_EQ(phat_pow(0, 2), 0.0f);
  EXPECT_FLOAT_EQ(phat_pow(0.5f, 2), 0.25f);
}

// A normal map decoding past the unit disc gives z = 0, not a NaN normal.
TEST(phat_shading, a_normal_past_the_unit_disc_stays_a_unit_vector) {
  program p{10, 12};  // diffuse and normal maps, horizon only
  p.set(phat_normal_mad, {1, 1, 0, 0});
  p.set(phat_ambient_direction, {1, 0, 0, 0});
  fake_textures t;
  t.texel[10] = {0, 1, 0, 1};  // x = 1, y = 1: 1 − x² − y² = −1
  phat_pixel_inputs in = pixel();
  in.texcoord[3] = {1, 0, 0, 0};
  in.texcoord[4] = {0, 1, 0, 0};
  in.texcoord[7] = {0, 0, 0, 0};
  in.texcoord[8] = {1, 1, 1, 1};
  // Albedo 1 from the diffuse matrix's fourth row; the ambient ramp is
  // lo = 0, hi = 1, placed by N · (1, 0, 0) = 1/√2.
  p.set(phat_diffuse_matrix, {1, 1, 1, 0}, 3);
  p.set(phat_depthfog_control, {0, 0, 1, 0});  // no depth fog
  const vector4 out = phat_shade_pixel(p.input(), in, t);
  EXPECT_NEAR(out.x, 0.5f + 0.5f / std::sqrt(2.0f), 1e-5f);
}

// NaN everywhere in the inputs, constants and texels: every pair's pixel is
// still a finite colour.
TEST(phat_shading, nan_inputs_leave_every_pair_finite) {
  phat_pixel_inputs in;
  for (vector4& t : in.texcoord) t = {nan, nan, nan, nan};
  fake_textures t;
  for (vector4& x : t.texel) x = {nan, nan, nan, nan};
  t.cube = {nan, std::numeric_limits<float>::infinity(), nan, nan};
  std::vector<float> registers(224 * 4, nan);
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant < 21; ++variant) {
      const vector4 out = phat_shade_pixel({group, variant, registers.data(), 224}, in, t);
      EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) && std::isfinite(out.w))
          << group << " " << variant;
    }
}

// The vertex programs' rows, laid out as the bodies upload them.
struct vertex_rows {
  phat_vertex_program program;
  std::vector<float> f = std::vector<float>(48 * 4, 0.0f);
  bool rows_48() const { return program == phat_vertex_program::phat; }
  void set(int r, vector4 v) {
    float* x = &f[4 * r];
    x[0] = v.x, x[1] = v.y, x[2] = v.z, x[3] = v.w;
  }
  // An identity-like matrix at `first` with a translation.
  void matrix(int first, float scale, vector4 offset) {
    set(first, {scale, 0, 0, 0});
    set(first + 1, {0, scale, 0, 0});
    set(first + 2, {0, 0, scale, 0});
    set(first + 3, offset);
  }
  // Positions in steps of 0.001 about (1, 2, 3).
  void decompression() {
    if (rows_48())
      matrix(36, 0.001f, {1, 2, 3, 1});
    else
      set(44, {1, 2, 3, 0.001f});
  }
  int plane() const { return rows_48() ? 40 : 36; }
  int fog() const { return rows_48() ? 41 : 37; }
  int horizon() const { return rows_48() ? 46 : 42; }
};

void expect_near4(const vector4& got, const vector4& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

// Each value the vertex programs pass on, against hand-worked values, for
// the 48-row program and the 45-row one of each later kind: the compressed
// vertex (1000, -2000, 500) with w 255 decompresses to (2, 0, 3.5).
TEST(phat_vertex_programs, each_output_against_hand_values) {
  for (phat_vertex_program k : {phat_vertex_program::phat, phat_vertex_program::phatnormal,
                                phat_vertex_program::babyphat, phat_vertex_program::babyphatnormal}) {
    SCOPED_TRACE(static_cast<int>(k));
    vertex_rows r{k};
    r.decompression();
    // Clip: the compressed position through c32-c35.
    r.matrix(32, 2.0f, {0, 0, 0, 1});
    r.set(32, {2, 0, 0, 0.5f});
    // Cascades: the local position through c20-c23 and c24-c27.
    r.matrix(20, 0.5f, {0.25f, 0.25f, 0, 1});
    r.matrix(24, 0.25f, {0, 0, 0.5f, 2});
    // Texture rows: u, v in 1/1024 steps, then an offset.
    r.set(28, {1.0f / 1024, 0, 0, 0});
    r.set(29, {0, 2.0f / 1024, 0, 0});
    r.set(31, {0.5f, 0.25f, 0, 1});
    // Ambient: the plane y / 4 + 0.5 puts (2, 0, 3.5) at 0.5: band 3.4995.
    r.set(r.plane(), {0, 0.25f, 0, 0.5f});
    for (int i = 0; i < 8; ++i) {
      r.set(i, {float(i), 0, 1, 0});
      r.set(8 + i, {0, float(2 * i), 1, 0});
    }
    // Fog: the eye at (2, -10, 3.5), planes at y = -5 and y = 5, so the ray
    // of 10 units has 5 inside the slab; 0.5 fog a unit, at most 100.
    r.set(r.fog(), {2, -10, 3.5f, 0});
    r.set(r.fog() + 1, {0, 1, 0, 0});
    r.set(r.fog() + 2, {0, -5, 0, 0});
    r.set(r.fog() + 3, {0, 5, 0, 0});
    r.set(r.fog() + 4, {0.5f, 100, 0, 0});
    r.set(r.horizon(), {1, 0, 0, 0.5f});
    r.set(r.horizon() + 1, {0, 0, 1, -1});
    r.matrix(16, 1.0f, {0, 0, 0, 1});
    r.set(16, {0.5f, 0, 0, 0});

    phat_vertex_inputs in{};
    in.position[0] = 1000, in.position[1] = -2000, in.position[2] = 500, in.position[3] = 255;
    in.uv[0] = 512, in.uv[1] = 256;
    in.normal = {0, 0, 1, 0};
    in.tangent = {1, 0, 0, 0};
    in.binormal = {0, 1, 0, 0};
    const phat_vertex_outputs o = phat_shade_vertex(k, r.f.data(), in);
    const vector4* t = o.pixel.texcoord;
    expect_near4(o.clip, {2000, -4000, 1000, 501}, "clip");
    expect_near4(t[0], {2, 0, 3.5f, 0}, "local position");
    expect_near4(t[5], {1.25f, 0.25f, 1.75f, 1}, "first cascade");
    expect_near4(t[6], {0.5f, 0, 1.375f, 2}, "second cascade");
    expect_near4(t[1], {1.0f, 0.75f, 2.5f, 2.5f}, "map and horizon coordinates");
    const float f = 3.4995f - 3.0f;
    expect_near4(t[7], {3 + f, 0, 1, 2.5f}, "low ramp and fog");
    // w 255: a weight of 1 in every kind.
    expect_near4(t[8], {0, 6 + 2 * f, 1, 1.0f}, "high ramp and light weight");
    expect_near4(t[2], {0, 0, 1, 1.0f}, "normal and gobo x");
    expect_near4(t[4], {0, 1, 0, 0}, "binormal and gobo y");
    expect_near4(t[3], {1, 0, 0, 3.5f}, "tangent and gobo z");
  }
}

// The light weight: qn_phat's w / 255, the baby kinds' w x 1/255 (255 is
// exactly 1, 0 nothing), qn_phatnormal's always 1; the ambient band stops
// at the last pair (a plane past 1 saturates to 6.999) and the fog at its
// maximum.
TEST(phat_vertex_programs, light_weight_band_ends_and_fog_maximum) {
  const struct {
    phat_vertex_program k;
    float w, weight;
  } rows[] = {{phat_vertex_program::phat, 255, 1.0f},          {phat_vertex_program::phat, 51, 0.2f},
              {phat_vertex_program::babyphat, 255, 1.0f},      {phat_vertex_program::babyphat, 0, 0.0f},
              {phat_vertex_program::babyphatnormal, 255, 1.0f}, {phat_vertex_program::phatnormal, 0, 1.0f},
              {phat_vertex_program::phatnormal, 17, 1.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.k)) + " w " + std::to_string(row.w));
    vertex_rows r{row.k};
    r.decompression();
    r.set(r.plane(), {0, 0, 0, 5});
    for (int i = 0; i < 8; ++i) r.set(i, {float(i), 0, 0, 0});
    r.set(r.fog(), {0, 0, 0, 0});
    r.set(r.fog() + 1, {0, 1, 0, 0});
    r.set(r.fog() + 2, {0, 1, 0, 0});
    r.set(r.fog() + 3, {0, 1000, 0, 0});
    r.set(r.fog() + 4, {1, 0.75f, 0, 0});
    phat_vertex_inputs in{};
    in.position[1] = 5000, in.position[3] = row.w;
    const phat_vertex_outputs o = phat_shade_vertex(row.k, r.f.data(), in);
    EXPECT_FLOAT_EQ(o.pixel.texcoord[8].w, row.weight);
    EXPECT_NEAR(o.pixel.texcoord[7].x, 6.999f, 1e-5f);
    EXPECT_FLOAT_EQ(o.pixel.texcoord[7].w, 0.75f);
  }
}

}  // namespace
