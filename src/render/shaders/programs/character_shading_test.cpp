#include "render/shaders/programs/character_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Each stage answers one texel.
struct fake_textures : phat_texture_reader {
  vector4 texel[13] = {};
  vector4 cube = {0, 0, 0, 0};
  vector4 sample(int stage, float, float) const override { return texel[stage]; }
  vector4 sample_cube(float, float, float) const override { return cube; }
};

struct register_file {
  std::vector<float> f = std::vector<float>(256 * 4, 0.0f);
  void set(int r, vector4 v) { f[4 * r] = v.x, f[4 * r + 1] = v.y, f[4 * r + 2] = v.z, f[4 * r + 3] = v.w; }
  // Bone b as the identity moved by `offset`.
  void bone(int b, vector4 offset) {
    set(3 * b, {1, 0, 0, offset.x});
    set(3 * b + 1, {0, 1, 0, offset.y});
    set(3 * b + 2, {0, 0, 1, offset.z});
  }
  character_pixel_program pixel(int count = 64) const { return {f.data(), count}; }
};

character_vertex_inputs vertex_at(float x, float y, float z) {
  character_vertex_inputs in{};
  in.position[0] = x, in.position[1] = y, in.position[2] = z;
  in.normal = {0, 0, 1, 0};
  in.tangent = {1, 0, 0, 0};
  in.binormal = {0, 1, 0, 0};
  in.weights[0] = 1.0f;
  return in;
}

// Positions: 1/512 for the hero with no centre, thousandths for the others;
// two bones of weights 0.25 and 0.75 blend their rows.
TEST(character_shading, skinning_scales_and_blends_four_bones) {
  const struct {
    character_program program;
    float scale;
  } rows[] = {{character_program::quellan, 0.001953125f},
              {character_program::phatchar, 0.001f},
              {character_program::palettechar, 0.001f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.program));
    register_file v;
    v.bone(2, {0, 0, 0, 0});
    v.bone(5, {4, 8, -4, 0});
    character_vertex_inputs in = vertex_at(512, 1024, -256);
    in.bones[0] = 2, in.bones[1] = 5;
    in.weights[0] = 0.25f, in.weights[1] = 0.75f;
    const phat_vertex_outputs out = character_shade_vertex(r.program, v.f.data(), in);
    const vector4& p = out.pixel.texcoord[0];
    EXPECT_FLOAT_EQ(p.x, 512 * r.scale + 3.0f);
    EXPECT_FLOAT_EQ(p.y, 1024 * r.scale + 6.0f);
    EXPECT_FLOAT_EQ(p.z, -256 * r.scale - 3.0f);
    // The near factor: 1 but for the hero, whose black vertex colour gives 0.
    EXPECT_FLOAT_EQ(out.pixel.texcoord[8].w, r.program == character_program::quellan ? 0.0f : 1.0f);
  }
}

// The hero's near factor: 0.5 at 1.625 units (half way between 0.75 and
// 2.5), 0 inside 0.75 and 1 past 2.5; a black vertex colour keeps the mesh
// normal with factor 0.
TEST(character_shading, hero_near_factor_blends_the_normal) {
  const struct {
    float distance;
    vector4 colour;
    float near;
    float normal_x;  // of the blended normal, the alternative pointing along +x
  } rows[] = {
      {1.625f, {1, 0.5f, 0.5f, 0}, 0.5f, std::sqrt(0.5f)},
      {0.5f, {1, 0.5f, 0.5f, 0}, 0.0f, 0.0f},
      {3.0f, {1, 0.5f, 0.5f, 0}, 1.0f, 1.0f},
      {1.625f, {0, 0, 0, 0}, 0.0f, 0.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.distance);
    register_file v;
    v.bone(0, {0, 0, 0, 0});
    v.set(225, {r.distance, 0, 0, 0});  // the eye
    v.set(226, {0.75f, 0, 0, 0});
    v.set(227, {2.5f, 0, 0, 0});
    character_vertex_inputs in = vertex_at(0, 0, 0);
    in.colour = r.colour;
    const phat_vertex_outputs out = character_shade_vertex(character_program::quellan, v.f.data(), in);
    EXPECT_NEAR(out.pixel.texcoord[8].w, r.near, 1e-6f);
    EXPECT_NEAR(out.pixel.texcoord[2].x, r.normal_x, 1e-6f);
  }
}

// The pixel's shadow: none 3 units from the eye; 0.58 at 4.5 units in a
// shadow of cascade 0 (half way from 1 to 0.16).
TEST(character_shading, shadow_fades_in_between_4_and_5_units) {
  register_file k;
  const character_pixel_layout& layout = character_layout_of(character_program::phatchar);
  k.set(layout.shadow_distance, {15.0f, 114.8f, 0, 0});
  fake_textures maps;  // both maps store depth 0: everything behind is in shadow
  phat_pixel_inputs in{};
  in.texcoord[5] = in.texcoord[6] = {0.5f, 0.5f, 0.5f, 1.0f};
  EXPECT_FLOAT_EQ(character_shadow_factor(layout, k.pixel(), in, maps, 3.0f), 1.0f);
  EXPECT_NEAR(character_shadow_factor(layout, k.pixel(), in, maps, 4.5f), 0.58f, 1e-6f);
  maps.texel[1] = maps.texel[2] = {1, 1, 1, 1};
  EXPECT_FLOAT_EQ(character_shadow_factor(layout, k.pixel(), in, maps, 4.5f), 1.0f) << "lit";
}

// A pixel lit by one light straight above, its surface values given.
struct lit_pixel {
  register_file k;
  fake_textures maps;
  phat_pixel_inputs in{};
  character_surface s{};
  const character_pixel_layout& layout = character_layout_of(character_program::phatcharnormal);
  lit_pixel() {
    k.set(13, {0, 0, 1, 0});     // light 0 one unit up
    k.set(25, {0, 1, 0, 1});     // no falloff, full cone
    k.set(21, {1, 1, 1, 0});     // white
    k.set(29, {1, 0, 0, 0}), k.set(30, {0, 1, 0, 0}), k.set(31, {0, 0, 1, 0});
    k.set(layout.eye, {0, 0, 2, 0});
    k.set(layout.fresnel, {0, 0, 1, 1});  // Fa = Fs = 1
    k.set(layout.rim_lighting, {0, 0, 0, 3});
    k.set(layout.depthfog_control, {0, 0, 1, 0});  // no depth fog
    in.texcoord[5] = in.texcoord[6] = {0.5f, 0.5f, 0.5f, 1.0f};
    maps.texel[1] = maps.texel[2] = {1, 1, 1, 1};
    s.n[2] = 1.0f;
    s.diffuse[0] = s.diffuse[1] = s.diffuse[2] = 0.5f;
    s.opacity = 0.75f;
  }
  vector4 shade() const { return character_light_pixel(layout, k.pixel(), s, in, maps); }
};

// pw(): a power of 0 gives each light a specular factor of 1; alpha is
// opacity x Fa; the diffuse colour goes through colorMatrix.
TEST(character_shading, specular_power_zero_fresnel_and_alpha) {
  lit_pixel px;
  const vector4 matte = px.shade();
  EXPECT_FLOAT_EQ(matte.x, 0.5f) << "one white light straight on, diffuse 0.5";
  EXPECT_FLOAT_EQ(matte.w, 0.75f);
  px.s.specularity = 1.0f;
  px.s.specular_power = 0.0f;
  // The light's specular factor is 1 and, with no sun, nothing else adds.
  EXPECT_FLOAT_EQ(px.shade().x, 1.5f);
  px.k.set(px.layout.fresnel, {-0.5f, -0.5f, 1, 1});  // nv = 1: Fa = Fs = 0.5
  const vector4 half = px.shade();
  EXPECT_FLOAT_EQ(half.x, 1.0f);
  EXPECT_FLOAT_EQ(half.w, 0.375f);
}

// The surface from the maps: a normal-map texel of 0.5 gives N; the hero's
// opacity input is its near factor.
TEST(character_shading, surfaces_from_the_maps) {
  register_file k;
  k.set(9, {1, 1, 1, 1}), k.set(11, {1, 1, 1, 1});  // scales 1, offsets 0
  fake_textures maps;
  maps.texel[6] = {0, 0.5f, 0, 0.5f};
  phat_pixel_inputs in{};
  in.texcoord[2] = {0, 0, 1, 0};
  in.texcoord[3] = {1, 0, 0, 0};
  in.texcoord[4] = {0, 1, 0, 0};
  in.texcoord[8].w = 0.25f;
  const character_surface hero = character_surface_of(character_program::quellan, k.pixel(), in, maps);
  EXPECT_FLOAT_EQ(hero.n[2], 1.0f);
  EXPECT_FLOAT_EQ(hero.opacity, 0.25f);
  maps.texel[9] = {0, 0.5f, 0, 0};  // qn_phatcharnormal's opacity map
  const character_surface other = character_surface_of(character_program::phatcharnormal, k.pixel(), in, maps);
  EXPECT_FLOAT_EQ(other.opacity, 0.5f);
}

// NaN and zero-length inputs keep every answer finite.
TEST(character_shading, answers_stay_finite) {
  register_file v;
  for (float& f : v.f) f = nan;
  character_vertex_inputs in = vertex_at(nan, 0, 0);
  in.colour = {nan, 0, 0, 0};
  const phat_vertex_outputs out = character_shade_vertex(character_program::quellan, v.f.data(), in);
  for (const vector4& t : out.pixel.texcoord)
    for (float c : {t.x, t.y, t.z, t.w}) EXPECT_TRUE(std::isfinite(c));
  lit_pixel px;
  for (float& f : px.k.f) f = nan;
  px.s.specular_power = nan;
  const vector4 c = px.shade();
  for (float x : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(phat_divide(1.0f, 0.0f), std::numeric_limits<float>::max());
  EXPECT_EQ(phat_divide(-1.0f, 0.0f), -std::numeric_limits<float>::max());
  EXPECT_EQ(phat_divide(0.0f, 0.0f), 0.0f);
}

}  // namespace
