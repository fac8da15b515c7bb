// The far-city, bush and PUV pieces: the road level of detail's height and
// alpha override, the building level of detail's height, the bush sine and
// its sway without a time term at colour alpha 0, and the depth colour.
#include "render/shaders/programs/lod_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
  const float inf = std::numeric_limits<float>::infinity();
  for (float f : {puv_depth_colour(vector4(0, 0, 1, 0)).x, puv_depth_colour(vector4(0, 0, inf, 1)).x,
                  bush_sine(std::numeric_limits<float>::quiet_NaN()), road_lod_alpha(inf, vector4(0, 0, 0, 0))})
    EXPECT_TRUE(std::isfinite(f));
}

}  // namespace
