#include "render/shaders/programs/palette_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An index texture whose every texel holds `index`, and a 16 x 256 palette
// whose texel (column, row) is (column, row, 0.25, 0.5); reads are counted
// and the palette's coordinates kept.
struct palette_maps : palette_texture_reader {
  float index = 37.0f / 255.0f;
  mutable int index_reads = 0;
  mutable std::vector<int> levels;
  mutable std::vector<std::pair<int, int>> palette_texels;
  vector4 sample(int stage, float u, float v) const override {
    if (stage == 8) {  // the palette
      const int column = static_cast<int>(std::floor(u * 16.0f)), row = static_cast<int>(std::floor(v * 256.0f));
      palette_texels.emplace_back(column, row);
      return {float(column), float(row), 0.25f, 0.5f};
    }
    ++index_reads;
    return {index, 0, 0, 0};
  }
  vector4 sample_level(int, float, float, int level) const override {
    ++index_reads;
    levels.push_back(level);
    return {index, 0, 0, 0};
  }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

struct registers {
  std::vector<float> f = std::vector<float>(64 * 4, 0.0f);
  void set(int r, vector4 v) { f[4 * r] = v.x, f[4 * r + 1] = v.y, f[4 * r + 2] = v.z, f[4 * r + 3] = v.w; }
  character_pixel_program program() const { return {f.data(), 64}; }
  // The rows a draw puts for palette row 3 of 16 x 256 and an index texture
  // of 4 x 4, from register `first`.
  void palette_rows(int first) {
    set(first, {0, 0.99609375f, 0, 0.001953125f});
    set(first + 1, {0.40625f, 0.001953125f, 0, 0.001953125f});
    set(first + 2, {0.46875f, 0.001953125f, 0, 0.001953125f});
    set(first + 3, {0.25f, 0.25f, 0, 0});
  }
};

// The explicit level: one coarser than the hardware's, never below 0.
TEST(palette_shading, trilinear_levels) {
  const struct {
    float rho;
    int level;
    float weight;
  } rows[] = {{1.0f, 1, 0.0f}, {0.25f, 0, 0.0f}, {0.75f, 0, 0.5849625f}, {3.0f, 2, 0.5849625f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rho);
    const palette_levels l = palette_levels_of(r.rho);
    EXPECT_EQ(l.level, r.level);
    EXPECT_NEAR(l.weight, r.weight, 1e-6f);
  }
}

// Index 37 of palette row 3 reads texels (6, 37) and (7, 37); the trilinear
// form makes 8 index and 16 palette reads at levels A and A + 1, the
// bilinear one 4 and 8.
TEST(palette_shading, fetch_reads_the_row_and_never_averages_indices) {
  registers k;
  k.palette_rows(60);
  for (bool trilinear : {true, false}) {
    SCOPED_TRACE(trilinear);
    palette_maps maps;
    const palette_colours c = palette_fetch(k.program(), 60, 7, 8, 0.1f, 0.1f, 0.75f, trilinear, maps);
    EXPECT_EQ(maps.index_reads, trilinear ? 8 : 4);
    ASSERT_EQ(maps.palette_texels.size(), trilinear ? 16u : 8u);
    for (size_t i = 0; i < maps.palette_texels.size(); ++i)
      EXPECT_EQ(maps.palette_texels[i], std::make_pair(i % 2 == 0 ? 6 : 7, 37));
    if (trilinear) {
      EXPECT_EQ(maps.levels, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
    }
    EXPECT_FLOAT_EQ(c.colour.x, 6.0f);
    EXPECT_FLOAT_EQ(c.parameters.x, 7.0f);
  }
}

// The surface values from the two colours through the phat rows.
TEST(palette_shading, surface_from_the_two_colours) {
  registers k;
  k.set(9, {1, 0.5f, 0.5f, 1});   // scales: diffuse, emissive, ambience, exponent
  k.set(10, {0, 0, 0.25f, 0});    // offsets
  k.set(11, {0.5f, 1, 1, 0});     // scales: opacity, specularity, reflectivity
  k.set(12, {0.25f, 0, 0, 0});
  const palette_colours c = {{0.2f, 0.4f, 0.6f, 0.5f}, {0.3f, 0.5f, 0.7f, 0.8f}};
  const float n[3] = {0, 0, 1};
  const character_surface s = palette_surface(k.program(), c, n);
  EXPECT_FLOAT_EQ(s.diffuse[1], 0.4f);
  EXPECT_FLOAT_EQ(s.opacity, 0.5f);  // 0.5 x 0.5 + 0.25
  EXPECT_FLOAT_EQ(s.specularity, 0.3f);
  EXPECT_FLOAT_EQ(s.reflectivity, 0.7f);
  EXPECT_FLOAT_EQ(s.specular_power, 32.0f);
  EXPECT_FLOAT_EQ(s.emissive, 0.4f);
  EXPECT_FLOAT_EQ(s.ambience, 0.75f);
}

// The static vertex program decompresses through VertTrans and forms the
// binormal from tangent x normal.
TEST(palette_shading, static_vertex_program) {
  registers wide;
  wide.f.assign(64 * 4, 0.0f);
  wide.set(41, {1, 2, 3, 0.001f});
  for (int r = 0; r < 4; ++r) {
    vector4 row(0, 0, 0, 0);
    (&row.x)[r] = 1.0f;
    wide.set(20 + r, row);
  }
  palette_vertex_inputs in{};
  in.position[0] = 1000, in.position[1] = -2000, in.position[2] = 500;
  in.normal = {0, 0, 1, 0};
  in.tangent = {1, 0, 0, 0};
  const phat_vertex_outputs out = palette_shade_vertex(wide.f.data(), in);
  EXPECT_FLOAT_EQ(out.pixel.texcoord[0].x, 2.0f);
  EXPECT_FLOAT_EQ(out.pixel.texcoord[0].y, 0.0f);
  EXPECT_FLOAT_EQ(out.clip.z, 3.5f);
  EXPECT_FLOAT_EQ(out.pixel.texcoord[4].y, -1.0f) << "x cross z";
}

// A whole pixel stays finite whatever the footprint.
TEST(palette_shading, pixels_stay_finite) {
  registers k;
  k.palette_rows(60);
  palette_maps maps;
  phat_pixel_inputs in{};
  in.texcoord[2] = {0, 0, 1, 0};
  for (float rho : {0.0f, -1.0f, std::nanf(""), 1e30f}) {
    const vector4 c = palette_shade_pixel(palette_program::palette, k.program(), in, rho, maps);
    for (float x : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(x)) << rho;
  }
}

}  // namespace
