/*
 * Checks the slice geometry on a ring lying flat around the origin, where the expected angles can
 * be worked out by hand. One test fixes the direction in which slices are counted, a table tries
 * points on either side of the limits, and another test adds height. The last one feeds the
 * sampler's points back into the containment test, so the two are held to the same limits.
 */
#include "ai/combat/targets/pie_sector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr float deg = 3.14159265f / 180.0f;

// The ring spans 2 to 4 around +y with slice 0 facing +z. The point helper below measures its
// angles from the same facing and in the same sense, so an angle given to it compares directly
// with a slice's centre angle.
pie_sector flat_sector(uint32_t slice, uint32_t count, float buffer = 0.0f, bool half = false) {
  pie_sector s;
  s.centre = vector3d(0.0f, 0.0f, 0.0f);
  s.normal = vector3d(0.0f, 1.0f, 0.0f);
  s.facing = vector3d(0.0f, 0.0f, 1.0f);
  s.slice = slice;
  s.slice_count = count;
  s.inner_radius = 2.0f;
  s.outer_radius = 4.0f;
  s.buffer = buffer;
  s.half_circle = half;
  return s;
}

// A point at distance r, angle a (radians) from +z turning towards +x, at height y.
vector3d at(float r, float a, float y = 0.0f) { return vector3d(r * std::sin(a), y, r * std::cos(a)); }

// Pins the sign of the turn: with the cross product in rotate_around_axis taken the other way
// round, slice 1 would land on -x and the ring would be mirrored.
TEST(PieSector, slices_turn_from_the_facing_towards_the_right_handed_side) {
  // Around +y, a quarter turn takes +z to +x.
  const vector3d d = pie_sector_centre_direction(flat_sector(1, 4));
  EXPECT_NEAR(d.x, 1.0f, 1e-5f);
  EXPECT_NEAR(d.z, 0.0f, 1e-5f);
  // The half circle centres its slices on the facing's side: 2 slices at -45 and +45.
  EXPECT_NEAR(pie_sector_centre_angle(flat_sector(0, 2, 0.0f, true)), -45.0f * deg, 1e-5f);
  EXPECT_NEAR(pie_sector_centre_angle(flat_sector(1, 2, 0.0f, true)), 45.0f * deg, 1e-5f);
}

TEST(PieSector, the_test_takes_the_band_the_angle_and_the_clamped_buffer) {
  struct row {
    const char* what;
    pie_sector s;
    vector3d point;
    bool inside;
  };
  // Four slices are 90 degrees wide, so slice 0 reaches 45 degrees to either side before the
  // buffer. A buffer held at 0.5 leaves 22.5 of them, which is why 22 passes and 23 fails. A half
  // circle read as one slice has its middle on the facing and reaches 90 degrees either way, so 80
  // is inside.
  const row rows[] = {
      {"in the middle of slice 0", flat_sector(0, 4), at(3.0f, 0.0f), true},
      {"height is projected away", flat_sector(0, 4), at(3.0f, 0.0f, 50.0f), true},
      {"inside the inner radius", flat_sector(0, 4), at(1.9f, 0.0f), false},
      {"beyond the outer radius", flat_sector(0, 4), at(4.1f, 0.0f), false},
      {"the centre itself is inside", flat_sector(2, 4), vector3d(0.0f, 0.0f, 0.0f), true},
      {"slice 1 holds +x", flat_sector(1, 4), at(3.0f, 90.0f * deg), true},
      {"slice 0 does not hold +x", flat_sector(0, 4), at(3.0f, 90.0f * deg), false},
      {"44 degrees, no buffer", flat_sector(0, 4), at(3.0f, 44.0f * deg), true},
      {"44 degrees, buffer 0.15 keeps 38.25", flat_sector(0, 4, 0.15f), at(3.0f, 44.0f * deg), false},
      {"buffer 0.8 acts as 0.5: 22 degrees in", flat_sector(0, 4, 0.8f), at(3.0f, 22.0f * deg), true},
      {"buffer 0.8 acts as 0.5: 23 degrees out", flat_sector(0, 4, 0.8f), at(3.0f, 23.0f * deg), false},
      {"a negative buffer acts as 0", flat_sector(0, 4, -1.0f), at(3.0f, 44.0f * deg), true},
      {"half circle, 2 slices: -45 is slice 0", flat_sector(0, 2, 0.0f, true), at(3.0f, -45.0f * deg), true},
      {"half circle, 2 slices: behind the wall", flat_sector(0, 2, 0.0f, true), at(3.0f, -135.0f * deg), false},
      {"a count of 0 reads as 1: behind is inside", flat_sector(0, 0), at(3.0f, 170.0f * deg), true},
      {"a half circle of 0 reads as 1", flat_sector(0, 0, 0.0f, true), at(3.0f, 80.0f * deg), true},
  };
  for (const row& r : rows) EXPECT_EQ(pie_sector_contains(r.s, r.point), r.inside) << r.what;
}

TEST(PieSector, three_d_distances_keep_the_height) {
  pie_sector s = flat_sector(0, 4);
  s.three_d = true;
  // Flat, this point would be 3 from the centre and inside; with its height the distance is about
  // 4.24, past the outer radius. The next one is about 2.69 away and 22 degrees off the middle, so
  // it passes both limits.
  EXPECT_FALSE(pie_sector_contains(s, at(3.0f, 0.0f, 3.0f)));
  EXPECT_TRUE(pie_sector_contains(s, at(2.5f, 0.0f, 1.0f)));
}

// Every sample passes the test it was drawn for, including a count of 0,
// a wide buffer and the half circle.
TEST(PieSector, samples_fall_inside_their_slice) {
  // A constant seed repeats the same draws on each run, so a failure can be reproduced.
  std::srand(7);
  const pie_sector cases[] = {flat_sector(0, 4), flat_sector(3, 4, 0.15f), flat_sector(0, 0),
                              flat_sector(1, 2, 0.8f, true), flat_sector(5, 12, 0.15f)};
  for (const pie_sector& s : cases) {
    for (int i = 0; i < 200; ++i) {
      // Weight 1 lets the draw use the full turn and the full band, which brings points closest to
      // the limits.
      const vector3d p = pie_sector_sample(s, 1.0f);
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
      ASSERT_TRUE(pie_sector_contains(s, p)) << "slice " << s.slice << " of " << s.slice_count;
    }
  }
}

}  // namespace
