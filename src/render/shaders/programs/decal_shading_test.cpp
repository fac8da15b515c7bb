// The decal and retrofit programs: the decal's two layers by its mask and
// the specularity input at d = 0 and 1, the decal shadow near the eye and
// in shadow, qn_decalchar's skinning; the retrofit's nine undivided taps
// (7/9 when lit), its alpha as the cross-fade and its vertex program; and
// finite answers from non-finite inputs.
#include "render/shaders/programs/decal_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "render/shaders/programs/program_test_support.h"

namespace {

using program_test_support::block;
using program_test_support::reader;

// qn_decal variant 0's registers: a white sky from above (irradiance row
// 7), identity layer colours, fresnel 1 everywhere, no depth fog, the
// normals flat; the eye two units above, inside the unshadowed 4 units.
struct decal_fixture {
  block r{56};
  reader maps;
  decal_interpolants in{};
  decal_fixture() {
    r.put(7, {1, 1, 1, 0});
    r.identity_colour(29);
    r.identity_colour(33);
    r.put(37, {0, 2, 0, 0});       // eye
    r.put(39, {0, 0, 1, 1});       // fresnel
    r.put(42, {15, 114.8f, 0, 0});  // shadow_distance
    r.put(44, {0, 0, 1, 0});       // depthfog_control: no fog
    r.put(51, {1, 0, 0, 0});       // normalMad0
    r.put(52, {1, 0, 0, 0});       // normalMad1
    r.put(53, {1, 0, 0, 0});       // alphaMad0: a0 = the base alpha
    r.put(54, {1, 0, 0, 0});       // alphaMad1: d = the decal alpha
    in.position = {0, 0, 0, 1};
    in.tangent = {1, 0, 0, 0};
    in.binormal = {0, 0, 1, 1};
    in.normal = {0, 1, 0, 0};
  }
  decal_program_input input(uint32_t variant = 0) const { return {variant, false, r.rows.data(), r.count()}; }
};

// Where d = 0 the base layer alone colours the pixel and its specularity
// input is diffuseEffect0.y x a0; where d = 1 the decal alone, with
// decalEffect0.y squared. One light along the surface at exponent 0 adds
// exactly the specularity.
TEST(decal_shading, the_decal_weight_picks_the_layers_and_the_specularity_input) {
  decal_fixture f;
  f.r.put(11, {0, 1, 0, 0});   // scale of slot 5 (specularity)
  f.r.put(13, {10, 0, 0, 0});  // light 0 along +x
  f.r.put(21, {1, 1, 1, 0});   // its colour
  f.r.put(25, {0, 1, 0, 1});   // unit falloff and cone
  f.r.put(47, {0, 0.5f, 0, 0});  // diffuseEffect0
  f.r.put(49, {0, 0.7f, 0, 0});  // decalEffect0
  const struct {
    float decal_alpha, red, specularity;
  } rows[] = {{0.0f, 0.25f, 0.5f * 0.6f}, {1.0f, 0.75f, 0.7f * 0.7f}, {0.5f, 0.5f, 0.6f * (0.6f + 0.05f)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.decal_alpha);
    f.maps.at = [&](int stage, float, float) {
      if (stage == 3) return vector4(0.25f, 0, 0, 0.6f);              // base colour, alpha a0
      if (stage == 5) return vector4(0.75f, 0, 0, row.decal_alpha);  // decal colour, mask
      return vector4(0, 0, 0, 0);
    };
    const vector4 c = decal_shade_pixel(f.input(), f.in, f.maps);
    EXPECT_NEAR(c.x, row.red + row.specularity, 1e-5f);
    EXPECT_NEAR(c.y, row.specularity, 1e-5f);
  }
}

// Both cascades in full shadow: nothing within 4 units, 0.16 from 5 units to
// the fade, all light again past shadow_distance.y.
TEST(decal_shading, the_shadow_spares_the_eye_and_fades_out_far_away) {
  decal_fixture f;
  f.in.shadow0 = f.in.shadow1 = {0.5f, 0.5f, 0.5f, 1.0f};
  f.maps.at = [](int, float, float) { return vector4(0, 0, 0, 0); };
  const struct {
    float d, shadow;
  } rows[] = {{3.5f, 1.0f}, {4.5f, 0.58f}, {10.0f, 0.16f}, {15.0f, 0.16f}, {114.8f, 1.0f}, {500.0f, 1.0f}};
  for (const auto& row : rows) EXPECT_NEAR(decal_shadow(f.input(), f.in, f.maps, row.d), row.shadow, 1e-5f) << row.d;
  // The environment rows move shadow_distance three registers down.
  block e(59);
  e.put(45, {1, 2, 0, 0});
  EXPECT_NEAR(decal_shadow({1, false, e.rows.data(), e.count()}, f.in, f.maps, 10.0f), 1.0f, 1e-6f);
}

// Two bones of half weight each: the position halfway between their
// translations, the normal through their axes, normalised.
TEST(decal_shading, the_decalchar_vertex_blends_its_bones) {
  block r(244);
  for (int b : {2, 5}) {
    r.identity_colour(3 * b);
    r.put(3 * b, {1, 0, 0, b == 2 ? 4.0f : -2.0f});
  }
  r.identity_colour(216);
  r.put(219, {0, 0, 0, 1});
  r.identity_colour(212);
  r.put(215, {0, 0, 0, 1});
  decal_vertex_inputs in{};
  in.position[0] = 1, in.position[1] = 2, in.position[2] = 3;
  in.normal = {0, 2, 0, 0};
  in.tangent = {1, 0, 0, 0};
  in.bones[0] = 2, in.bones[1] = 5, in.bones[2] = in.bones[3] = 0;
  in.weights[0] = in.weights[1] = 0.5f;
  const decal_vertex_outputs out = decalchar_shade_vertex(r.rows.data(), in);
  EXPECT_FLOAT_EQ(out.pixel.position.x, 1.0f + 1.0f);
  EXPECT_FLOAT_EQ(out.pixel.position.y, 2.0f);
  EXPECT_FLOAT_EQ(out.pixel.position.z, 3.0f);
  EXPECT_FLOAT_EQ(out.clip.x, 2.0f);
  EXPECT_FLOAT_EQ(out.pixel.normal.y, 1.0f);
  EXPECT_FLOAT_EQ(out.pixel.high.w, 1.0f) << "no occlusion";
}

// The retrofit's 38 registers: shadow_distance (15, 114.8), fresnel
// (-1, -1, 1, 1), the eye 10 units above the pixel.
struct retrofit_fixture {
  block r{38};
  reader maps;
  retrofit_interpolants in{};
  retrofit_fixture() {
    r.put(24, {15, 114.8f, 0, 0});
    r.put(20, {0, 10, 0, 0});
    r.put(22, {-1, -1, 1, 1});
    r.put(26, {0, 0, 1, 0});
    in.position = {0, 0, 0, 1};
    in.normal = {0, 1, 0, 0};
    in.tangent = {1, 0, 0, 0};
    in.binormal = {0, 0, 1, 0};
  }
};

// All nine taps lit give 7/9 between 5 units and shadow_distance.x, 1 near
// the eye and past the fade. The taps read the coordinates undivided: at
// w = 2 they still fall on the lit half of the map.
TEST(decal_shading, the_retrofit_taps_are_not_divided_by_w_and_give_7_9_when_lit) {
  retrofit_fixture f;
  f.in.shadow = {0.75f, 0.75f, 0.5f, 2.0f};
  f.maps.at = [](int stage, float u, float) { return vector4(stage == 1 && u > 0.5f ? 1.0f : 0.0f, 0, 0, 0); };
  const struct {
    float d, shadow;
  } rows[] = {{3.0f, 1.0f}, {10.0f, 7.0f / 9.0f}, {15.0f, 7.0f / 9.0f}, {114.8f, 1.0f}};
  for (const auto& row : rows)
    EXPECT_NEAR(retrofit_shadow(f.r.rows.data(), f.in, f.maps, row.d), row.shadow, 1e-5f) << row.d;
  // In shadow: 1/36 at 10 units.
  f.in.shadow = {0.25f, 0.25f, 0.5f, 1.0f};
  EXPECT_NEAR(retrofit_shadow(f.r.rows.data(), f.in, f.maps, 10.0f), 1.0f / 36.0f, 1e-6f);
}

// The alpha is the cross-fade alone; the colour takes the grunge and the
// colour matrix unclamped.
TEST(decal_shading, the_retrofit_alpha_is_the_cross_fade) {
  retrofit_fixture f;
  f.r.put(3, {1, 1, 1, 0});  // irradiance x-term
  f.r.put(7, {1, 1, 1, 0});  // the sky from above
  for (int row = 0; row < 3; ++row) f.r.put(13 + row, {row == 0 ? 2.0f : 0, row == 1 ? 2.0f : 0, row == 2 ? 2.0f : 0, 0});
  f.maps.at = [](int stage, float, float) {
    if (stage == 4) return vector4(0.75f, 0.5f, 0.25f, 1.0f);  // diffuse
    if (stage == 7) return vector4(0, 0.5f, 0, 0.5f);           // a flat normal
    if (stage == 6) return vector4(0.125f, 0, 0, 1.0f);         // grunge
    return vector4(0, 0, 0, 0);
  };
  for (float fade : {0.03125f, 1.0f, 0.0f}) {
    f.in.cross_fade = fade;
    const vector4 c = retrofit_shade_pixel(f.r.rows.data(), f.in, f.maps);
    EXPECT_FLOAT_EQ(c.w, fade);
    EXPECT_NEAR(c.x, 1.5f * 0.5f, 1e-5f) << "doubled red, grunge 1 - 4 x 0.125";
    EXPECT_NEAR(c.y, 1.0f, 1e-5f);
  }
}

// P = compressed x VertTrans.w + VertTrans.xyz; the clip rows take the
// compressed position; texture coordinates in 1/1024 steps; the cross-fade
// from lodcrossfade_control.y.
TEST(decal_shading, the_retrofit_vertex_decompresses_and_passes_the_fade) {
  block r(34);
  r.put(33, {1, 2, 3, 0.01f});
  r.identity_colour(20);
  r.put(23, {0, 0, 0, 1});
  r.identity_colour(16);
  r.put(19, {0, 0, 0, 1});
  r.put(25, {0, 0.25f, 0, 0});
  r.put(31, {1, 0, 0, 0});
  retrofit_vertex_inputs in{};
  in.position[0] = 100, in.position[1] = 200, in.position[2] = -300;
  in.uv0[0] = 512, in.uv1[1] = 2048;
  const retrofit_vertex_outputs out = retrofit_shade_vertex(r.rows.data(), in);
  EXPECT_FLOAT_EQ(out.pixel.position.x, 2.0f);
  EXPECT_FLOAT_EQ(out.pixel.position.z, 0.0f);
  EXPECT_FLOAT_EQ(out.clip.x, 100.0f);
  EXPECT_FLOAT_EQ(out.pixel.shadow.y, 4.0f);
  EXPECT_FLOAT_EQ(out.pixel.uv.x, 0.5f);
  EXPECT_FLOAT_EQ(out.pixel.uv.w, 2.0f);
  EXPECT_FLOAT_EQ(out.pixel.normal.w, 2.0f) << "horizon u";
  EXPECT_FLOAT_EQ(out.pixel.cross_fade, 0.25f);
}

TEST(decal_shading, answers_stay_finite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    decal_fixture d;
    for (float& v : d.r.rows) v = v == 0.0f ? bad : v;
    d.in.position = {bad, bad, 0, 1};
    d.maps.at = [bad](int, float, float) { return vector4(bad, bad, bad, bad); };
    for (uint32_t variant : {0u, 7u}) {
      const vector4 c = decal_shade_pixel(d.input(variant), d.in, d.maps);
      for (float x : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(x)) << bad << " " << variant;
    }
    retrofit_fixture r;
    for (float& v : r.r.rows) v = bad;
    r.in.cross_fade = bad;
    r.maps.at = d.maps.at;
    const vector4 c = retrofit_shade_pixel(r.r.rows.data(), r.in, r.maps);
    for (float x : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(x)) << bad;
  }
}

}  // namespace
