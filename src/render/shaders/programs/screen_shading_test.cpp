// The screen programs: the copy, the pause blur's 13 taps with its own
// weights, and the desaturate ramp with the zoom map's tint.
#include "render/shaders/programs/screen_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "render/postprocess/post_process.h"

namespace {

struct reader : phat_texture_reader {
  // Has no default: a test must set it before sampling, because calling an empty std::function
  // throws.
  std::function<vector4(float, float)> at;
  vector4 sample(int, float u, float v) const override { return at(u, v); }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

// Thirteen taps in a row along u, from -0.06 to 0.06 in steps of 0.01 with tap 6 on the pixel
// itself. The weights are the real pause blur's, held in x, the one lane the blur reads.
struct blur_rows {
  vector4 kernel[13], weights[13];
  blur_rows() {
    for (int i = 0; i < 13; ++i) {
      kernel[i] = vector4(static_cast<float>(i - 6) * 0.01f, 0, 0, 0);
      weights[i] = vector4(post_process::pause_blur_weights[i], 0, 0, 0);
    }
  }
};

TEST(screen_shading, the_copy_reads_the_source_where_it_stands) {
  reader source;
  source.at = [](float u, float v) { return vector4(u, v, 0.5f, 1.0f); };
  const vector4 c = screen_copy(source, 0.25f, 0.75f);
  EXPECT_FLOAT_EQ(c.x, 0.25f);
  EXPECT_FLOAT_EQ(c.y, 0.75f);
}

TEST(screen_shading, the_blur_weighs_each_tap_by_its_weight_and_scales_by_brightness) {
  const blur_rows rows;
  const vector4 brightness(2.0f, 0, 0, 0);
  // A flat source: the weights' sum times the brightness.
  reader flat;
  flat.at = [](float, float) { return vector4(1, 1, 1, 1); };
  float sum = 0.0f;
  for (float w : post_process::pause_blur_weights) sum += w;
  // The weights do not add up to exactly 1, so the flat source's answer is compared with twice
  // this sum and not with 2.
  EXPECT_NEAR(sum, 0.998975f, 1e-6f);
  EXPECT_NEAR(screen_blur13(rows.kernel, rows.weights, brightness, flat, 0.5f, 0.5f).x, 2.0f * sum, 1e-6f);
  // One bright texel at each tap's offset in turn: that tap's weight.
  for (int i = 0; i < 13; ++i) {
    reader spot;
    const float at = 0.5f + static_cast<float>(i - 6) * 0.01f;
    // The tolerance is far smaller than the 0.01 between taps, so exactly one tap sees the bright
    // texel while float rounding in its coordinate is still forgiven.
    spot.at = [at](float u, float) { return vector4(std::fabs(u - at) < 1e-5f ? 1.0f : 0.0f, 0, 0, 0); };
    EXPECT_NEAR(screen_blur13(rows.kernel, rows.weights, brightness, spot, 0.5f, 0.5f).x,
                2.0f * post_process::pause_blur_weights[i], 1e-6f)
        << i;
  }
}

TEST(screen_shading, desaturate_follows_its_ramp_and_tints) {
  struct row {
    float s, level;
  };
  // The rows visit all three pieces of the ramp. s = 1.2 sits on the first joint, where either
  // piece gives 0.32 within the tolerance; 1.44 is t = 0.96, so 0.96 * 0.96 / 2 = 0.4608; 2.4 is t
  // = 1.6, so 1 - 0.4 * 0.4 / 2 = 0.92.
  for (const row& r : {row{0.0f, 0.1f}, row{0.6f, 0.1f + 0.183333f * 0.6f}, row{1.2f, 0.32f}, row{1.44f, 0.4608f},
                       row{2.4f, 0.92f}, row{3.0f, 1.0f}})
    EXPECT_NEAR(screen_desaturate_level(r.s), r.level, 1e-6f) << r.s;
  reader source;
  source.at = [](float, float) { return vector4(1.0f, 1.0f, 1.0f, 0.25f); };  // s = 3: level 1
  const vector4 tint(post_process::zoom_map_tint[0], post_process::zoom_map_tint[1], post_process::zoom_map_tint[2],
                     post_process::zoom_map_tint[3]);
  const vector4 c = screen_desaturate(tint, source, 0, 0);
  // At level 1 the tint comes through unscaled, so these are the zoom map's own colour values.
  EXPECT_FLOAT_EQ(c.x, 0.75f);
  EXPECT_FLOAT_EQ(c.y, 0.87f);
  EXPECT_FLOAT_EQ(c.z, 1.0f);
  EXPECT_FLOAT_EQ(c.w, 1.0f) << "alpha is 1 whatever the source's";
}

TEST(screen_shading, answers_stay_finite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  reader bad;
  bad.at = [&](float, float) { return vector4(nan, inf, -inf, nan); };
  blur_rows rows;
  // Puts an infinity among the weights too, so the running sum meets bad values from both factors.
  rows.weights[3] = vector4(inf, 0, 0, 0);
  for (const vector4& c : {screen_copy(bad, 0, 0), screen_blur13(rows.kernel, rows.weights, vector4(nan, 0, 0, 0), bad, 0, 0),
                           screen_desaturate(vector4(inf, nan, 1, 1), bad, 0, 0)})
    for (float f : {c.x, c.y, c.z, c.w}) EXPECT_TRUE(std::isfinite(f));
}

}  // namespace
