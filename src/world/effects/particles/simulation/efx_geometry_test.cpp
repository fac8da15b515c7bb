/*
 * Checks spawning, velocity, culling and the basis helpers against numbers worked out by hand.
 * Elements start zeroed and get single fields by byte offset, so each expected value depends on
 * few inputs. Where a draw matters, the expected value reads efx_random_table at the same entry
 * instead of fixing a number. A frame turned a quarter about z makes a mix-up of world and frame
 * axes show. The occlusion hook is shared state, so the test that installs it also removes it.
 */
#include "world/effects/particles/simulation/efx_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_state.h"

namespace {

// The write that matches the code's read by offset; the four bytes from offset must lie inside the
// element.
void put(FxElement& e, uint32_t offset, float value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&e) + offset, &value, 4);
}

// With every range at zero the random draws drop out of the results, and flags of 0 mean no spawn
// shape and no velocity.
FxElement blank_element() {
  FxElement e;
  std::memset(&e, 0, sizeof e);
  return e;
}

// A frame turned a quarter about z (x axis (0, 1, 0), y axis (-1, 0, 0)) at (10, 20, 30).
matrix4x4 turned_frame() {
  matrix4x4 m;
  m.set_identity();
  m.m[0][0] = 0; m.m[0][1] = 1;
  m.m[1][0] = -1; m.m[1][1] = 0;
  m.m[3][0] = 10; m.m[3][1] = 20; m.m[3][2] = 30;
  return m;
}

// w is not compared.
void expect_near(const vector4& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST(EfxGeometry, TheOriginOffsetIsInTheFramesAxesOnlyWithFlagTwo) {
  FxElement e = blank_element();
  // Only the x base is set, so r = 5 has no effect. World-aligned, x goes from 10 to 11; in the
  // frame's axes the offset runs along (0, 1, 0), so y goes from 20 to 21.
  put(e, 0x38, 1.0f);
  matrix4x4 m = turned_frame();
  vector4 p;
  efx_spawn_origin(m, e, 5, p);
  expect_near(p, 11, 20, 30);
  e.flags = fx_element_flags::origin_in_frame_axes;
  efx_spawn_origin(m, e, 5, p);
  expect_near(p, 10, 21, 30);
}

TEST(EfxGeometry, TheOriginRangeReadsEntriesSixToEight) {
  FxElement e = blank_element();
  // Each range lies 4 bytes after its base. The different widths 1, 2 and 3 would show entries
  // swapped between axes.
  put(e, 0x3C, 1.0f);
  put(e, 0x44, 2.0f);
  put(e, 0x4C, 3.0f);
  matrix4x4 m;
  m.set_identity();
  vector4 p;
  efx_spawn_origin(m, e, 100, p);
  expect_near(p, efx_random_table[106], 2 * efx_random_table[107], 3 * efx_random_table[108]);
}

TEST(EfxGeometry, ASphereOfRadiusZeroAddsNothingAndTheFrameLooksUpZ) {
  FxElement e = blank_element();
  e.flags = fx_element_flags::spawn_shape_sphere;
  matrix4x4 m = turned_frame();
  // The offset is added to, so it has to start at zero here and in the tests below.
  vector4 d(0, 0, 0, 0);
  efx_spawn_offset(m, e, 3, d);
  expect_near(d, 0, 0, 0);
  matrix4x4 f;
  // With no offset to follow, z is the constant (0, 0, 1) and the position is the frame's own, so
  // exact comparisons hold.
  efx_particle_frame(e, m, nullptr, 3, f);
  EXPECT_EQ(f.m[2][0], 0.0f);
  EXPECT_EQ(f.m[2][1], 0.0f);
  EXPECT_EQ(f.m[2][2], 1.0f);
  EXPECT_EQ(f.m[3][0], 10.0f);
  EXPECT_EQ(f.m[3][3], 1.0f);
}

TEST(EfxGeometry, ASphereShapePutsParticlesOnItsRadiusAlongTheFramesZ) {
  FxElement e = blank_element();
  e.flags = fx_element_flags::spawn_shape_sphere;
  put(e, 0x50, 2.0f);
  matrix4x4 m = turned_frame();
  // Steps of 37 try 13 starting indices spread over the table.
  for (uint32_t r = 0; r < 479; r += 37) {
    vector4 d(0, 0, 0, 0);
    efx_spawn_offset(m, e, r, d);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2.0f, 1e-4f) << r;
    matrix4x4 f;
    efx_particle_frame(e, m, nullptr, r, f);
    // The offset has length 2, so half of it is the unit direction expected as z.
    // efx_particle_frame draws the same offset itself because it gets the same r.
    expect_near(vector4(f.m[2][0], f.m[2][1], f.m[2][2], 0), d.x / 2, d.y / 2, d.z / 2);
    // The sphere's offset is in world axes, so it is added to (10, 20, 30) without being turned.
    expect_near(vector4(f.m[3][0], f.m[3][1], f.m[3][2], 0), 10 + d.x, 20 + d.y, 30 + d.z);
    // An orthonormal right-handed frame.
    vector4 x(f.m[0][0], f.m[0][1], f.m[0][2], 0), y(f.m[1][0], f.m[1][1], f.m[1][2], 0);
    EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0.0f, 1e-4f);
    EXPECT_NEAR(x.x * f.m[2][0] + x.y * f.m[2][1] + x.z * f.m[2][2], 0.0f, 1e-4f);
  }
}

TEST(EfxGeometry, ACylinderOfHeightZeroPutsParticlesOnTheUnitCircleInTheFramesXZPlane) {
  FxElement e = blank_element();
  e.flags = 0x20;
  // Radius base 1 with no range, and the height fields left at zero, keep each point on the unit
  // circle.
  put(e, 0x50, 1.0f);
  matrix4x4 m = turned_frame();
  for (uint32_t r = 0; r < 479; r += 41) {
    vector4 d(0, 0, 0, 0);
    efx_spawn_offset(m, e, r, d);
    // The frame's x axis is world y and its z axis world z; its y axis (world x) is the cylinder's.
    EXPECT_NEAR(d.x, 0.0f, 1e-5f) << r;
    EXPECT_NEAR(d.y * d.y + d.z * d.z, 1.0f, 1e-4f) << r;
    // radius * sin(a) goes along the frame's x axis, which is world y here, so d.y is the sine
    // itself.
    float a = 6.2831853f * efx_random_table[r + 9];
    EXPECT_NEAR(d.y, std::sin(a), 1e-4f);
  }
  // A height of 3 runs along the frame's y axis, (-1, 0, 0), and so comes out as -3 in world x.
  put(e, 0x58, 3.0f);
  // 0x30 takes the same cylinder path as the 0x20 used above.
  e.flags = 0x30;
  vector4 d(0, 0, 0, 0);
  efx_spawn_offset(m, e, 7, d);
  EXPECT_NEAR(d.x, -3.0f, 1e-5f);
}

TEST(EfxGeometry, RandomDirectionsAreUnitVectors) {
  // Runs through every starting index. r + 10 reaches 488, which lies in the table's repeated
  // entries, so the plain index below needs no wrap.
  for (uint32_t r = 0; r < 479; ++r) {
    vector4 d;
    efx_random_direction(d, r);
    // ASSERT stops at the first bad index instead of reporting up to 479 of them.
    ASSERT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-4f) << r;
    ASSERT_NEAR(d.z, 2 * efx_random_table[r + 10] - 1, 1e-6f);
  }
}

// One row of the table: first fills the samples up to the middle interval and second the rest.
// Life and age are in milliseconds, expected is in units per second.
struct VelocityCase {
  uint32_t flags;
  int intervals;
  float first[3], second[3];
  float life, age;
  float expected[3];
};

TEST(EfxGeometry, VelocityAtAnAgeIsTheCurvesRateInUnitsPerSecond) {
  // The first row sits at 1.2 of 4 intervals between equal samples: 4 * (0.8 + 0.2) * 1000 = 4000.
  // The next is halfway from 0 to 2 over one interval, 1 * 0.5 * 2 * 1000 = 1000. At age 0 just
  // the first sample counts, and at age 1000 just the last, giving 2000.
  const VelocityCase cases[] = {
      // Frame-space blocks turn with the frame: (4000, 0, 0) in its axes is world (0, 4000, 0).
      {fx_element_flags::frame_space_velocity, 4, {1, 0, 0}, {1, 0, 0}, 1000, 300, {0, 4000, 0}},
      {fx_element_flags::world_space_velocity, 1, {0, 0, 0}, {0, 2, 0}, 1000, 500, {0, 1000, 0}},
      {fx_element_flags::world_space_velocity, 1, {0, 0, 0}, {0, 2, 0}, 1000, 0, {0, 0, 0}},
      {fx_element_flags::world_space_velocity, 1, {0, 0, 0}, {0, 2, 0}, 1000, 1000, {0, 2000, 0}},
      // No velocity flag: only the base.
      {0, 1, {5, 5, 5}, {5, 5, 5}, 1000, 500, {0, 0, 0}},
  };
  matrix4x4 m = turned_frame();
  for (const VelocityCase& c : cases) {
    FxElement e = blank_element();
    e.flags = c.flags;
    e.velocity_interval_count = static_cast<uint8_t>(c.intervals);
    // Five samples are enough for the largest case, 4 intervals and the closing sample. The
    // element keeps a pointer to this array, so it has to live until the call is done.
    float samples[5][24] = {};
    int block = (c.flags & fx_element_flags::world_space_velocity) ? 12 : 0;
    // Integer division puts the switch after sample 0 for 1 interval and after sample 2 for 4.
    for (int s = 0; s <= c.intervals; ++s)
      for (int k = 0; k < 3; ++k) samples[s][block + k] = s <= c.intervals / 2 ? c.first[k] : c.second[k];
    e.velocity_samples = samples;
    vector4 out;
    efx_velocity_at(e, 9, c.life, c.age, m, vector4(0, 0, 0, 0), out);
    expect_near(out, c.expected[0], c.expected[1], c.expected[2], 1e-2f);
  }
}

TEST(EfxGeometry, VelocityAddsToTheBaseAndReadsRangesAtEntriesZeroToTwo) {
  FxElement e = blank_element();
  e.flags = fx_element_flags::world_space_velocity;
  e.velocity_interval_count = 1;
  float samples[2][24] = {};
  samples[0][12 + 3] = 1;  // x range in sample 0
  e.velocity_samples = samples;
  matrix4x4 m;
  m.set_identity();
  vector4 out;
  // At age 0 the second sample has no weight, so x is the base 1 plus 1000 times entry 20, while y
  // and z stay at the base.
  efx_velocity_at(e, 20, 1000, 0, m, vector4(1, 2, 3, 0), out);
  expect_near(out, 1 + 1000 * efx_random_table[20], 2, 3, 1e-2f);
}

efx_view planes_view() {
  efx_view view;
  std::memset(&view, 0, sizeof view);
  view.valid = 1;
  // Any count other than 0 turns the plane tests on; all six planes are then read, so all six must
  // be filled.
  view.plane_count = 6;
  // A box from -10 to 10 on every axis: n · p >= d inside.
  const float planes[6][4] = {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -10},
                              {0, -1, 0, -10}, {0, 0, 1, -10}, {0, 0, -1, -10}};
  std::memcpy(view.planes, planes, sizeof planes);
  return view;
}

// The hook is a plain function pointer and can't carry state, so the test sets its answer through
// this global.
bool g_hidden = false;
bool hide_all(const float*) { return g_hidden; }

// The plane count argument is not read (0 is passed here): the view's own is.
TEST(EfxGeometry, SphereTestsCullOnlyWhollyOutsideAPlane) {
  efx_view view = planes_view();
  EXPECT_FALSE(efx_view_sphere_at_culled(view, 0, vector4(0, 0, 0, 1), 1, false));
  // Touching from outside: n · c - d + r is exactly 0.
  EXPECT_FALSE(efx_view_sphere_at_culled(view, 0, vector4(12, 0, 0, 1), 2, false));
  // Against the plane (-1, 0, 0, -10) this is -12.5 + 10 + 2 = -0.5, below zero and so culled.
  EXPECT_TRUE(efx_view_sphere_at_culled(view, 0, vector4(12.5f, 0, 0, 1), 2, false));
  // The plane (0, 0, 1, -10) gives -13 + 10 + 2 = -1.
  EXPECT_TRUE(efx_view_sphere_at_culled(view, 0, vector4(0, 0, -13, 1), 2, false));
  efx_view no_planes = view;
  no_planes.plane_count = 0;
  // A centre at 100 is far outside the box, so it is the view's zero count that keeps the sphere,
  // although 6 is passed.
  EXPECT_FALSE(efx_view_sphere_at_culled(no_planes, 6, vector4(100, 0, 0, 1), 1, false));
  efx_view invalid = view;
  invalid.valid = 0;
  EXPECT_FALSE(efx_view_sphere_at_culled(invalid, 6, vector4(100, 0, 0, 1), 1, false));
}

TEST(EfxGeometry, OcclusionCullsOnlyWhenAskedForAndTheViewIsValid) {
  efx_set_occlusion_test(hide_all);
  g_hidden = true;
  efx_view view = planes_view();
  // With the planes out of play the results rest on the hook alone.
  view.plane_count = 0;
  float sphere[4] = {0, 0, 0, 1};
  EXPECT_TRUE(efx_view_sphere_culled(view, 6, sphere, true));
  EXPECT_FALSE(efx_view_sphere_culled(view, 6, sphere, false));
  EXPECT_TRUE(efx_view_segment_culled(view, vector4(0, 0, 0, 1), true, vector4(1, 0, 0, 1), 1));
  view.valid = 0;
  // The valid flag is looked at before the hook, so a hidden sphere is still kept.
  EXPECT_FALSE(efx_view_sphere_culled(view, 6, sphere, true));
  g_hidden = false;
  // The hook outlives this test, so it is cleared for whatever runs next in the process.
  efx_set_occlusion_test(nullptr);
}

TEST(EfxGeometry, ASegmentIsCulledWhenEachEndIsOutsideSomePlane) {
  efx_view view = planes_view();
  // Each end fails a different plane, x for the first and y for the second, both at -20 + 10 + 1 =
  // -9.
  EXPECT_TRUE(efx_view_segment_culled(view, vector4(20, 0, 0, 1), false, vector4(0, 20, 0, 1), 1));
  // One end at the centre of the box is enough to keep the segment.
  EXPECT_FALSE(efx_view_segment_culled(view, vector4(20, 0, 0, 1), false, vector4(0, 0, 0, 1), 1));
  view.valid = 0;
  EXPECT_FALSE(efx_view_segment_culled(view, vector4(20, 0, 0, 1), false, vector4(0, 20, 0, 1), 1));
}

TEST(EfxGeometry, PerpendicularsComeFromTheSmallestAxis) {
  vector4 w;
  efx_perpendicular(vector4(0, 0, 1, 0), w);
  expect_near(w, 1, 0, 0);
  // y and z tie at 0 and y wins, because z is taken only when strictly smaller.
  efx_perpendicular(vector4(1, 0, 0, 0), w);
  expect_near(w, 0, 1, 0);
  efx_perpendicular(vector4(0, 1, 0, 0), w);
  expect_near(w, 1, 0, 0);
  vector4 v(0.6f, 0.0f, 0.8f, 0);
  efx_perpendicular(v, w);
  expect_near(w, 0, 1, 0);
  vector4 x, y;
  efx_basis_from_direction(vector4(0, 0, 1, 0), x, y);
  expect_near(y, 1, 0, 0);
  expect_near(x, 0, 1, 0);
  // The flipped form swaps the factors of the cross product, so x changes sign while y would stay
  // (1, 0, 0).
  efx_basis_from_direction_flipped(vector4(0, 0, 1, 0), x, y);
  expect_near(x, 0, -1, 0);
}

TEST(EfxGeometry, RotatingByDegreesKeepsLengthAndTurnsAQuarter) {
  vector4 out;
  efx_rotate_vector_degrees(out, vector4(0, 0, 1, 0), vector4(1, 0, 0, 0), 90);
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
  // The absolute value accepts a quarter turn in either sense; the sign is not checked.
  EXPECT_NEAR(std::fabs(out.y), 1.0f, 1e-5f);
  efx_rotate_vector_degrees(out, vector4(0, 0, 1, 0), vector4(1, 0, 0, 0), 0);
  expect_near(out, 1, 0, 0);
}

}  // namespace
