// The far-city, bush and PUV programs: the road level of detail's height,
// fixed normal and alpha override, the building level of detail's packed
// bytes, the city's squared vertex colour, the bush's sway without a time
// term at colour alpha 0 and its gobo-tinted light, the depth colour, and
// finite answers.
#include "render/shaders/programs/lod_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "render/shaders/programs/program_test_support.h"

namespace {

TEST(lod_shading, the_road_lies_at_14_5_and_its_alpha_is_overridden_above_one_half) {
  const vector4 p = road_lod_position(100.0f, -50.0f, vector4(10, 99, 20, 0.01f));
  EXPECT_FLOAT_EQ(p.x, 11.0f);
  EXPECT_FLOAT_EQ(p.y, 14.5f);
  EXPECT_FLOAT_EQ(p.z, 19.5f);
  const vector4 h = road_lod_horizon_coordinates(vector4(1000, 14.5f, 1000, 1));
  EXPECT_NEAR(h.x, 0.446264f, 1e-6f);
  EXPECT_NEAR(h.y, 0.357229f, 1e-6f);
  struct row {
    float a0, setting, alpha;
  };
  for (const row& r : {row{0.25f, 0.6f, 0.6f}, row{0.25f, 0.5f, 0.25f}, row{0.9f, 0.0f, 0.9f}, row{0.1f, 1.0f, 1.0f}})
    EXPECT_FLOAT_EQ(road_lod_alpha(r.a0, vector4(r.setting, 0, 0, 0)), r.alpha) << r.setting;
}

TEST(lod_shading, a_building_vertex_of_a1_4_stands_at_25) {
  EXPECT_FLOAT_EQ(building_lod_height(4.0f), 25.0f);
  EXPECT_FLOAT_EQ(building_lod_height(0.0f), 15.0f);
}

TEST(lod_shading, the_bush_sine_follows_sin_and_alpha_0_drops_the_time_term) {
  for (float phi = -20.0f; phi <= 20.0f; phi += 0.37f) EXPECT_NEAR(bush_sine(phi), std::sin(phi), 2.5e-3f) << phi;
  EXPECT_NEAR(bush_sine(0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(bush_sine(1.5707963f), 1.0f, 1e-6f);
  const vector4 movement(0.5f, 0.2f, 3.0f, 0);
  // Alpha 0: the same sway at every time.
  EXPECT_FLOAT_EQ(bush_sway(2.0f, movement, 0.0f, 0.0f), bush_sway(2.0f, movement, 123.0f, 0.0f));
  EXPECT_NEAR(bush_sway(2.0f, movement, 123.0f, 0.0f), 2.0f + 0.2f * std::sin(1.0f), 2.5e-3f);
  // Alpha 1: time moves the phase by 0.1 t Movement_1.z.
  EXPECT_NEAR(bush_sway(2.0f, movement, 2.0f, 1.0f), 2.0f + 0.2f * std::sin(1.0f + 0.6f), 2.5e-3f);
}

TEST(lod_shading, puv_colours_by_depth_and_stays_finite) {
  const vector4 c = puv_depth_colour(vector4(3, 4, 2, 8));
  for (float f : {c.x, c.y, c.z, c.w}) EXPECT_FLOAT_EQ(f, 0.25f);
  // Through LToS: depth z doubled, w the position's z.
  float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0};
  const puv_vertex_outputs v = puv_shade_vertex(rows, vector4(5, 6, 4, 1));
  EXPECT_EQ(v.passed.x, 0.0f);
  EXPECT_FLOAT_EQ(puv_depth_colour(v.passed).x, 2.0f);
  const float inf = std::numeric_limits<float>::infinity();
  for (float f : {puv_depth_colour(vector4(0, 0, 1, 0)).x, puv_depth_colour(vector4(0, 0, inf, 1)).x,
                  bush_sine(std::numeric_limits<float>::quiet_NaN()), road_lod_alpha(inf, vector4(0, 0, 0, 0))})
    EXPECT_TRUE(std::isfinite(f));
}

using program_test_support::block;
using program_test_support::reader;

vector4 bytes(int a, int b, int c, int d) { return {a / 255.0f, b / 255.0f, c / 255.0f, d / 255.0f}; }

// The packed bytes: the normal index and tile width of A0, the two forms of
// the tile coordinates (A0 bit 7), the tile origin of B0 and R1 bit 5, the
// sun visibility and diffuse weight of B1 and G1, and A1's floor.
TEST(lod_shading, the_building_vertex_unpacks_its_bytes) {
  const struct {
    vector4 colour0, colour1;
    vector4 normal;
    float width, u, v, origin_y;
  } rows[] = {
      {bytes(20, 10, 53, 0), bytes(64, 255, 0, 4), {0, 1, 0, 0}, 0.125f, 5.5f, 10.0f, 0.15625f},
      {bytes(20, 10, 53, 65), bytes(64, 255, 0, 4), {-1, 0, 0, 0}, 0.0625f, 11.0f, 10.0f, 0.15625f},
      {bytes(20, 10, 53, 128), bytes(96, 255, 0, 4), {0, 1, 0, 0}, 0.0625f, 21.0f, 2.5f, 0.65625f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.colour0.w * 255.0f);
    const building_lod_vertex b = building_lod_unpack(r.colour0, r.colour1);
    EXPECT_NEAR(b.normal.x, r.normal.x, 1e-6f);
    EXPECT_NEAR(b.normal.y, r.normal.y, 1e-6f);
    EXPECT_NEAR(b.normal.z, r.normal.z, 1e-6f);
    EXPECT_FLOAT_EQ(b.tile_width, r.width);
    EXPECT_FLOAT_EQ(b.u, r.u);
    EXPECT_FLOAT_EQ(b.v, r.v);
    EXPECT_FLOAT_EQ(b.tile_origin.x, 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(b.tile_origin.y, r.origin_y);
    EXPECT_FLOAT_EQ(b.height, 25.0f) << "A1 = 4";
  }
  // Sixty-four directions round the vertical: k = 17 at 2 pi 17 / 64 - pi / 32.
  const float theta = 6.28318530718f * 17.0f / 64.0f - 3.14159265359f / 32.0f;
  const building_lod_vertex turned = building_lod_unpack(bytes(0, 0, 0, 17), bytes(0, 255, 0, 0));
  EXPECT_NEAR(turned.normal.x, -std::cos(theta), 1e-6f);
  EXPECT_NEAR(turned.normal.z, -std::sin(theta), 1e-6f);
  // B1 = 6, G1 = 197 (q = 58): visibility (2 x 16 + 3) / 63, weight 10.5 / 15.
  const building_lod_vertex lit = building_lod_unpack(bytes(0, 0, 0, 0), bytes(37, 197, 6, 0));
  EXPECT_FLOAT_EQ(lit.sun_visibility, 35.0f / 63.0f);
  EXPECT_FLOAT_EQ(lit.diffuse_weight, 0.7f);
  EXPECT_FLOAT_EQ(lit.band, 1.0f / 63.0f);
  EXPECT_EQ(lit.passed, 5u);
  EXPECT_FLOAT_EQ(lit.height, 15.0f);
  // The vertex program stands it at (0.01 x, 25, 0.01 y) through the clip rows.
  block vs(162);
  vs.identity(0);
  vs.put(4, {100, 0, 200, 0});
  const lod_vertex_outputs out = building_lod_shade_vertex(vs.data(), 150.0f, -50.0f, bytes(20, 10, 53, 65),
                                                           bytes(64, 255, 0, 4));
  EXPECT_FLOAT_EQ(out.clip.y, 25.0f);
  EXPECT_FLOAT_EQ(out.pixel.texcoord[0].x, 101.5f);
  EXPECT_FLOAT_EQ(out.pixel.texcoord[0].z, 199.5f);
}

// The road lies at 14.5 whatever its input height; its normal is the fixed
// near-vertical one, so the sky from above lights it fully; roadLodAlpha
// above 0.5 replaces the material's alpha.
TEST(lod_shading, the_road_lod_programs_place_light_and_override_the_alpha) {
  block vs(31);
  vs.identity(16);
  vs.identity(20);
  vs.put(30, {10, 99, 20, 0.01f});
  const float uv[2] = {512, 1024};
  const lod_vertex_outputs v = road_lod_shade_vertex(vs.data(), 100.0f, -50.0f, uv);
  EXPECT_FLOAT_EQ(v.pixel.texcoord[0].y, 14.5f);
  EXPECT_FLOAT_EQ(v.pixel.texcoord[1].x, 0.5f);
  EXPECT_FLOAT_EQ(v.pixel.texcoord[1].y, 1.0f);

  block ps(41);
  ps.put(7, {1, 1, 1, 0});  // the sky from above
  for (int r = 0; r < 3; ++r) ps.put(13 + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, 0});
  ps.put(17, {1, 1, 1, 1});  // tweak scales
  ps.put(18, {1, 1, 1, 1});
  ps.put(21, {0, 30, 0, 0});       // eye above
  ps.put(23, {0, 0.5f, 0, 0.25f});  // fresnel: fa = 0.75 straight down
  ps.put(26, {0, 0, 1, 0});        // no depth fog
  ps.put(11, {0.5f, 0, 0, 0});     // opacity: S2.x
  reader maps;
  maps.at = [](int stage, float, float) {
    if (stage == 6) return vector4(0.5f, 0.25f, 0.125f, 1.0f);  // diffuse
    if (stage == 3) return vector4(1, 1, 1, 1);                 // noise at 1: no change
    return vector4(0, 0, 0, 0);
  };
  lod_interpolants in = v.pixel;
  in.texcoord[0] = {0, 14.5f, 0, 1};
  for (const auto& [setting, alpha] : {std::pair{0.6f, 0.6f}, std::pair{0.5f, 0.375f}, std::pair{0.0f, 0.375f}}) {
    ps.put(40, {setting, 0, 0, 0});
    const vector4 c = road_lod_shade_pixel(ps.data(), in, maps);
    EXPECT_NEAR(c.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.z, 0.125f, 1e-5f);
    EXPECT_NEAR(c.w, alpha, 1e-6f) << setting;
  }
}

// The city's vertex colour is squared before its colour matrix; its alpha
// is the sun visibility's floor of 0.1 no lower.
TEST(lod_shading, the_city_lod_squares_its_vertex_colour) {
  block ps(35);
  ps.put(7, {1, 1, 1, 0});
  for (int r = 0; r < 3; ++r) ps.put(13 + r, {r == 0 ? 2.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, 0});
  ps.put(17, {0, 30, 0, 0});
  ps.put(22, {0, 0, 1, 0});
  lod_interpolants in{};
  in.texcoord[1] = {0, 1, 0, 1};
  in.texcoord[2] = {0.5f, 0.5f, 0.25f, 0.0f};
  const vector4 c = city_lod_shade_pixel(ps.data(), in);
  EXPECT_NEAR(c.x, 0.5f, 1e-5f) << "0.5 squared, doubled";
  EXPECT_NEAR(c.y, 0.25f, 1e-5f);
  EXPECT_NEAR(c.z, 0.0625f, 1e-5f);
}

// Colour alpha 0 takes the time out of the sway; the leaf texel's alpha is
// the pixel's; light 1 is tinted by the gobo.
TEST(lod_shading, the_bush_programs_sway_and_tint_light_1_through_the_gobo) {
  block vs(46);
  vs.identity(20);
  vs.identity(24);
  vs.put(44, {0.5f, 0.2f, 3.0f, 0});
  bush_vertex_inputs in{};
  in.position = {2, 1, -1, 1};
  in.normal = {0, 1, 0, 0};
  in.tangent = {1, 0, 0, 0};
  std::vector<float> swayed;
  for (float time : {0.0f, 50.0f}) {
    vs.put(45, {time, 0, 0, 0});
    const bush_vertex_outputs out = bush_shade_vertex(vs.data(), in);
    EXPECT_NEAR(out.pixel.texcoord[0].x, 2.0f + 0.2f * std::sin(1.0f), 2.5e-3f);
    swayed.push_back(out.clip.x);
  }
  EXPECT_FLOAT_EQ(swayed[0], swayed[1]);

  block ps(53);
  ps.put(14, {0, 5, 0, 0});    // light 1 straight above
  ps.put(22, {1, 1, 1, 0});    // its colour
  ps.put(26, {0, 1, 0, 1});    // unit falloff
  ps.identity(29);
  ps.put(36, {0, 5, 0, 0});    // the eye above
  ps.put(41, {0, 0, 1, 0});    // no depth fog
  bush_interpolants pin{};
  pin.texcoord[0] = {0, 0, 0, 1};
  pin.texcoord[4] = {1, 0, 0, 0};
  pin.texcoord[5] = {0, 0, 1, 1};  // g.y 1
  pin.texcoord[6] = {0, 1, 0, 0};
  reader maps;
  maps.at = [](int stage, float, float) {
    if (stage == 4) return vector4(0.5f, 0.25f, 1.0f, 1.0f);  // the gobo
    if (stage == 5) return vector4(1, 1, 1, 0.375f);          // the leaf
    return vector4(0, 0, 0, 0);
  };
  const vector4 c = bush_shade_pixel(ps.data(), pin, maps);
  EXPECT_NEAR(c.x, 0.5f, 1e-5f);
  EXPECT_NEAR(c.y, 0.25f, 1e-5f);
  EXPECT_FLOAT_EQ(c.w, 0.375f);
}

// The one-cascade program caps light 0 by its nine taps, faded as the
// road's: none within 4 units, 1/36 of the light in full shadow from 5
// units on; the unshadowed program reads no shadow at all.
TEST(lod_shading, the_bush_one_cascade_program_shadows_light_0) {
  block ps(54);
  ps.put(13, {0, 5, 0, 0});  // light 0 straight above
  ps.put(21, {1, 1, 1, 0});
  ps.put(25, {0, 1, 0, 1});
  ps.identity(29);
  ps.put(41, {0, 0, 1, 0});
  ps.put(53, {15, 114.8f, 0, 0});
  bush_interpolants in{};
  in.texcoord[1] = {0.5f, 0.5f, 0.5f, 1.0f};
  in.texcoord[6] = {0, 1, 0, 0};
  reader maps;
  maps.at = [](int stage, float, float) { return stage == 5 ? vector4(1, 1, 1, 1) : vector4(0, 0, 0, 0); };
  for (const auto& [eye, light] : {std::pair{3.0f, 1.0f}, std::pair{10.0f, 1.0f / 36.0f}}) {
    ps.put(36, {0, eye, 0, 0});
    EXPECT_NEAR(bush_shade_pixel(ps.data(), in, maps, true).x, light, 1e-5f) << eye;
    EXPECT_NEAR(bush_shade_pixel(ps.data(), in, maps).x, 1.0f, 1e-5f) << eye;
  }
}

TEST(lod_shading, the_whole_programs_stay_finite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    block r(165);
    for (float& f : r.rows) f = bad;
    reader maps;
    maps.at = [bad](int, float, float) { return vector4(bad, bad, bad, bad); };
    lod_interpolants in{};
    for (vector4& t : in.texcoord) t = {bad, bad, bad, bad};
    for (vector4& t : in.colour) t = {bad, bad, bad, bad};
    bush_interpolants bush{};
    for (vector4& t : bush.texcoord) t = {bad, bad, bad, bad};
    for (const vector4& c : {road_lod_shade_pixel(r.data(), in, maps), city_lod_shade_pixel(r.data(), in),
                             building_lod_shade_pixel(true, r.data(), in, maps),
                             building_lod_shade_pixel(false, r.data(), in, maps), bush_shade_pixel(r.data(), bush, maps),
                             bush_shade_pixel(r.data(), bush, maps, true)})
      for (float f : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(f)) << bad;
    const building_lod_vertex b = building_lod_unpack({bad, bad, bad, bad}, {bad, bad, bad, bad});
    EXPECT_TRUE(std::isfinite(b.height));
  }
}

}  // namespace
