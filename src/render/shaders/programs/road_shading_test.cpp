// The road programs: the cascade handover and fades of the shadowed
// programs, the height clamp of the bent normal, the layered albedo, depth
// fog, the vertex program's decompression, and finite answers.
#include "render/shaders/programs/road_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Each stage answers a function of the coordinates.
struct reader : phat_texture_reader {
  // Mid-grey on every stage unless a test replaces the function.
  std::function<vector4(int, float, float)> at = [](int, float, float) { return vector4(0.5f, 0.5f, 0.5f, 1.0f); };
  vector4 sample(int stage, float u, float v) const override { return at(stage, u, v); }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

// Owns one program's pixel constants as 48 rows of four floats. Rows a test leaves alone are zero,
// apart from the neutral ones the constructor fills in, so each test sets just what it is about.
struct program {
  road_pixel_program kind;
  std::vector<float> rows = std::vector<float>(48 * 4, 0.0f);
  explicit program(road_pixel_program k) : kind(k) {
    set(17, {1, 1, 1, 1});  // tweak scales
    set(18, {1, 1, 1, 1});
    // An identity colour matrix, so the albedo a test works out by hand comes through unchanged.
    for (int r = 0; r < 3; ++r) set(13 + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, 0});
    set(16, {0, 0, 0, 1});
    set(23, {-1, -1, 1, 1});
    // Goes through put because set(25) would land on row 26 here. The two distances, 15 and 114.8,
    // are the ones the shadow tests step around.
    if (k != road_pixel_program::unshadowed) put(25, {15.0f, 114.8f, 0, 0});
  }
  // A constant by its unshadowed register.
  void set(int r, vector4 v) { put(r >= 25 && kind != road_pixel_program::unshadowed ? r + 1 : r, v); }
  // Writes a row exactly where it is told, with no shift for the shadowed programs.
  void put(int r, vector4 v) {
    rows[4 * r] = v.x, rows[4 * r + 1] = v.y, rows[4 * r + 2] = v.z, rows[4 * r + 3] = v.w;
  }
  // The result points into rows, so the program has to outlive every use of it.
  road_program_input input() const {
    return {kind, rows.data(), kind == road_pixel_program::unshadowed ? 47 : 48};
  }
};

// A pixel at the origin of position and uv, facing +y with its tangent along +x and B along +z.
// Both cascades get the same coordinate, so any difference between them comes from the maps.
phat_pixel_inputs flat_pixel() {
  phat_pixel_inputs in{};
  in.texcoord[2] = {0, 1, 0, 0};  // N
  in.texcoord[3] = {1, 0, 0, 0};  // T
  in.texcoord[4] = {0, 0, 1, 0};  // B
  in.texcoord[5] = in.texcoord[6] = {0.5f, 0.5f, 0.5f, 1.0f};
  return in;
}

TEST(road_shading, two_cascades_hand_over_one_metre_past_three_quarters_of_the_first) {
  program p(road_pixel_program::two_cascades);
  reader maps;  // the first cascade lit everywhere, the second in shadow
  maps.at = [](int stage, float, float) { return vector4(stage == 1 ? 1.0f : 0.0f, 0, 0, 0); };
  const phat_pixel_inputs in = flat_pixel();
  struct row {
    float d, shadow;
  };
  // At 16 the expected value is 0.16 plus 1/99.8 of the remaining 0.84, about 0.1684, where 99.8
  // is 114.8 - 15. The same line reaches 1 at 114.8, which is the fourth row. The first two rows
  // still answer 1 although the second cascade is dark.
  for (const row& r : {row{3.0f, 1.0f}, row{15.0f, 1.0f}, row{16.0f, 0.16f + 0.84f / 99.8f},
                       row{114.8f, 1.0f}, row{200.0f, 1.0f}}) {
    EXPECT_NEAR(road_shadow(p.input(), in, maps, r.d), r.shadow, 1e-5f) << r.d;
  }
}

TEST(road_shading, one_cascade_taps_give_seven_ninths_fully_lit) {
  program p(road_pixel_program::one_cascade);
  const phat_pixel_inputs in = flat_pixel();
  struct row {
    float stored, d, shadow;
  };
  // At 10 m a map of ones gives 7/9 rather than 1, and a map of zeros gives 1/36 rather than 0.
  // The same map of zeros answers 1 at 4 m and at 114.8 m, where the fades have lifted the shadow
  // completely.
  for (const row& r : {row{1.0f, 10.0f, 7.0f / 9.0f}, row{0.0f, 10.0f, 1.0f / 36.0f}, row{0.0f, 4.0f, 1.0f},
                       row{0.0f, 114.8f, 1.0f}}) {
    reader maps;
    maps.at = [&](int, float, float) { return vector4(r.stored, 0, 0, 0); };
    EXPECT_NEAR(road_shadow(p.input(), in, maps, r.d), r.shadow, 1e-6f) << r.stored << " at " << r.d;
  }
  program none(road_pixel_program::unshadowed);
  reader dark;
  dark.at = [](int, float, float) { return vector4(0, 0, 0, 0); };
  // The map is dark everywhere, so an exact 1 shows that it had no part in the answer.
  EXPECT_EQ(road_shadow(none.input(), in, dark, 10.0f), 1.0f);
}

TEST(road_shading, heights_are_clamped_before_the_normal_bends) {
  // A height map stepping from 0 to 1 one texel over; micro and grunge flat.
  reader maps;
  // The flat pixel sits at uv 0, so the centre sample is 0 and the samples to the right and up are
  // 1. The other stages stay at 0.5, which adds no height.
  maps.at = [](int stage, float u, float v) {
    if (stage == 9) return vector4(u > 0 || v > 0 ? 1.0f : 0.0f, 0, 0, 0);
    return vector4(0.5f, 0.5f, 0.5f, 1.0f);
  };
  const float k = 1.0f / 64.0f;
  struct row {
    float height_scale;
    vector4 normal;
  };
  // Steep: both heights meet the clamp, a slope of 2k a texel.
  // Gentle: 0.25 of k each side.
  for (const row& r : {row{100.0f, {-2.0f / 3, 1.0f / 3, -2.0f / 3, 0}},
                       row{0.25f, {-0.5f / std::sqrt(1.5f), 1.0f / std::sqrt(1.5f), -0.5f / std::sqrt(1.5f), 0}}}) {
    program p(road_pixel_program::unshadowed);
    p.set(41, {k, k, 0, 0});
    // The size of this step does not matter to the result: any positive offset lands on the high
    // side of the map.
    p.set(46, {0.125f, 0.125f, 0, 0});
    p.set(43, {1.0f, 1.0f, r.height_scale, 0});
    // Steep: the heights k * 100 * -1 and k * 100 * 1 clamp to -k and k, so both slopes are 2k and
    // the normal is (-2, -2, 1) / 3 along T, B and N. Gentle: -0.25k to 0.25k gives slopes of
    // 0.5k, so (-0.5, -0.5, 1) / sqrt(1.5). N is y here, which puts the third part in the middle.
    const vector4 n = road_surface_normal(p.input(), flat_pixel(), maps);
    EXPECT_NEAR(n.x, r.normal.x, 1e-5f) << r.height_scale;
    EXPECT_NEAR(n.y, r.normal.y, 1e-5f) << r.height_scale;
    EXPECT_NEAR(n.z, r.normal.z, 1e-5f) << r.height_scale;
  }
}

TEST(road_shading, albedo_layers_grunge_noise_and_micro_and_depth_fog_covers_all) {
  reader maps;
  maps.at = [](int stage, float, float) {
    switch (stage) {
      case 7: return vector4(0.8f, 0.8f, 0.8f, 1);   // diffuse
      case 3: return vector4(0.5f, 0, 0, 0);         // grunge: half
      case 4: return vector4(0.5f, 0, 0, 0);         // noise
      case 8: return vector4(0.5f, 0.5f, 0.5f, 0);   // micro
      default: return vector4(0, 0, 0, 0);
    }
  };
  struct row {
    float micro_level;
    vector4 fog_control;
    float red;
  };
  // 0.8 x 0.5 + 0.2 x 0.5 = 0.5; noise at level 0.5: x 0.75; micro at
  // level 0.5: x 0.75 more; full depth fog gives the fog colour.
  for (const row& r : {row{0.0f, {0, 0, 1, 0}, 0.375f}, row{0.5f, {0, 0, 1, 0}, 0.28125f},
                       row{0.0f, {0, 1, 1, 0}, 0.25f}}) {
    // The sun colour, irradiance rows and ambient ramps stay zero, so there is no highlight and
    // the result is the albedo itself until fog is applied.
    program p(road_pixel_program::unshadowed);
    p.set(10, {0, 1, 0, 0});  // X1.y: the light is 1 everywhere
    p.set(45, {0.2f, 0.2f, 0.2f, 1});
    p.set(44, {0.5f, r.micro_level, 0.5f, 0.5f});
    p.set(26, r.fog_control);
    p.set(25, {0.25f, 0.25f, 0.25f, 0});
    // Puts the eye 10 m above the pixel, so the view has a direction and a distance.
    p.set(21, {0, 10, 0, 0});
    const vector4 c = road_shade_pixel(p.input(), flat_pixel(), maps);
    EXPECT_NEAR(c.x, r.red, 1e-6f) << r.micro_level;
  }
}

TEST(road_shading, answers_stay_finite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (road_pixel_program k :
       {road_pixel_program::unshadowed, road_pixel_program::one_cascade, road_pixel_program::two_cascades}) {
    program p(k);
    // Rows are four wide and the pattern repeats every three, so each lane of a register meets
    // NaN, +inf and -inf within three rows.
    for (size_t i = 0; i < p.rows.size(); ++i) p.rows[i] = i % 3 == 0 ? nan : i % 3 == 1 ? inf : -inf;
    reader maps;
    maps.at = [&](int, float, float) { return vector4(nan, inf, -inf, nan); };
    phat_pixel_inputs in = flat_pixel();
    in.texcoord[0] = {nan, inf, 0, 1};
    in.texcoord[5].w = 0.0f;
    const vector4 c = road_shade_pixel(p.input(), in, maps);
    for (float f : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(f));
  }
}

TEST(road_shading, the_vertex_program_decompresses_and_bands_the_ambient) {
  std::vector<float> rows(41 * 4, 0.0f);
  auto set = [&](int r, vector4 v) { rows[4 * r] = v.x, rows[4 * r + 1] = v.y, rows[4 * r + 2] = v.z, rows[4 * r + 3] = v.w; };
  set(40, {10, 20, 30, 0.01f});
  // An identity matrix, so the clip position must equal the unpacked position.
  for (int r = 0; r < 4; ++r) set(20 + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, r == 3 ? 1.0f : 0});
  // Each ramp stores its own band number, the low one in x and the high one in y. The blended
  // colour therefore tells which band was read.
  for (int b = 0; b < 8; ++b) set(b, {float(b), 0, 0, 0}), set(8 + b, {0, float(b), 0, 0});
  set(32, {0, 0, 0, 5});  // the ambient plane saturates: band 6.999
  set(38, {1, 0, 0, 0});   // hu = P.x
  road_vertex_inputs in{{100, -200, 50}, {512, 1024}, {0, 1, 0, 0}, {1, 0, 0, 0}};
  const phat_vertex_outputs out = road_shade_vertex(rows.data(), in);
  const vector4* t = out.pixel.texcoord;
  // 100 * 0.01 + 10 = 11, -200 * 0.01 + 20 = 18 and 50 * 0.01 + 30 = 30.5.
  EXPECT_FLOAT_EQ(t[0].x, 11.0f);
  EXPECT_FLOAT_EQ(t[0].y, 18.0f);
  EXPECT_FLOAT_EQ(t[0].z, 30.5f);
  EXPECT_FLOAT_EQ(out.clip.x, 11.0f);
  EXPECT_FLOAT_EQ(t[1].x, 0.5f);
  EXPECT_FLOAT_EQ(t[1].y, 1.0f);
  EXPECT_FLOAT_EQ(t[1].z, 11.0f);
  // B = T x N.
  EXPECT_FLOAT_EQ(t[4].z, 1.0f);
  // 6.999 lies between bands 6 and 7, so the position stops just short of the last band.
  EXPECT_NEAR(t[7].x, 6.999f, 1e-4f);
  EXPECT_NEAR(t[8].y, 6.999f, 1e-4f);
  EXPECT_EQ(t[8].w, 1.0f);
}

}  // namespace
