/*
 * Tests the sector and slot functions by seeding the random generator, sampling, and comparing the
 * positions with edges worked out by hand. Many samples show that a band is covered right up to
 * its edges as well as respected, and tables of single points fix the membership test at its
 * limits. Other tests replay the generator by hand to pin how many draws a call takes and in which
 * order. The last test adds a static wall to check the clearance pull-back; the others pass a
 * negative clearance or only test membership, so they need no collision world.
 */
#include "ai/pathfinding/probes/sector_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "crt/crt.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

constexpr float pi = 3.14159265f;
// With this axis and this reference, angle 0 is +z and a positive angle turns towards -x.
const vector3d up(0, 1, 0);
const vector3d ahead(0, 0, 1);
const vector3d origin(0, 0, 0);

// A seed whose first `draws` draws all fall below `value_below`.
unsigned seed_giving(int draws, int value_below) {
  // Seeds are tried upwards from 1, so a return of 0 can only mean that none was found.
  for (unsigned s = 1; s < 20000000u; ++s) {
    srand(s);
    bool all = true;
    for (int i = 0; i < draws && all; ++i) all = rand() < value_below;
    if (all) return s;
  }
  return 0;
}

// Undoes the sampler's direction for the up axis and +z reference. The result lies between -pi and
// pi, so callers wrap differences before comparing.
float angle_in_plane(const vector3d& v) {
  // The angle from +z, positive towards -x.
  return std::atan2(-v.x, v.z);
}

TEST(SectorSampling, DrawsNearZeroPutThePositionOnTheCentreLineAtTheNearestDistance) {
  // Three draws below 100 of 32767: side +1, offset and distance within
  // 0.3% of their lowest.
  const unsigned seed = seed_giving(3, 100);
  ASSERT_NE(seed, 0u);
  // The search has used up draws from this seed, so the generator must be seeded again.
  srand(seed);
  vector3d out;
  // The distance draw adds at most 5 x 0.003 = 0.015 to the lowest distance of 4, which is why x
  // is allowed 0.02.
  sample_position_in_sector(out, vector3d(10, 0, 0), up, ahead, pi / 2, 0.0f, 0.5f, 4.0f, 9.0f, false, -1.0f, 0.0f);
  // Angle pi/2 from +z towards -x: (-1, 0, 0) from the centre.
  EXPECT_NEAR(out.x, 10.0f - 4.0f, 0.02f);
  EXPECT_NEAR(out.y, 0.0f, 1e-5f);
  // Distance 4 times half-width 0.5 times a draw of at most about 0.003 gives some 0.006 of
  // sideways drift, inside the 0.008 allowed.
  EXPECT_NEAR(out.z, 0.0f, 4.0f * 0.5f * 0.004f);
  EXPECT_LE(out.z, 0.0f);  // side +1: turned on past pi/2, towards -z
}

TEST(SectorSampling, EachSampleTakesFourDrawsWithTiltAndThreeWithout) {
  vector3d out;
  srand(3);
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 1, 1, 2, false, -1.0f, 0.0f);
  // The next draw shows how far the sampler moved the generator: it must equal the fourth draw
  // from the same seed.
  const int after_flat = rand();
  srand(3);
  for (int i = 0; i < 3; ++i) rand();
  EXPECT_EQ(after_flat, rand());
  srand(3);
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 1, 1, 2, true, -1.0f, 0.0f);
  const int after_tilt = rand();
  srand(3);
  // One more than in the flat case, for the elevation.
  for (int i = 0; i < 4; ++i) rand();
  EXPECT_EQ(after_tilt, rand());
}

TEST(SectorSampling, SamplesStayInTheBandAndTheMembershipTestAgrees) {
  // The expected edges are written out by hand rather than taken from the code under test. In the
  // fourth row a bias of 0.9 is clamped to 0.5, so a half-width of 0.8 loses 0.4 and samples span
  // 0 to 0.4.
  struct band_case {
    const char* what;
    float angle, inner_gap, half_width, bias;
    float lowest, highest;  // the offsets from the centre line that samples span
  } cases[] = {
      {"no gap, no bias", 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f},
      {"bias 0.4 narrows the outer edge only", 0.0f, 0.0f, 0.5f, 0.4f, 0.0f, 0.3f},
      {"a gap and bias narrow both edges", -2.0f, 0.2f, 0.6f, 0.25f, 0.3f, 0.5f},
      {"bias above 0.5 counts as 0.5", 0.5f, 0.0f, 0.8f, 0.9f, 0.0f, 0.4f},
      {"a negative bias counts as 0", 0.5f, 0.0f, 0.8f, -3.0f, 0.0f, 0.8f},
  };
  // One seed serves the whole table, so adding or moving a row changes the draws of the rows after
  // it.
  srand(11);
  for (const band_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both start outside the possible offsets of 0 to pi, so the first sample replaces them.
    float low = 10.0f, high = -1.0f;
    for (int i = 0; i < 3000; ++i) {
      vector3d out;
      sample_position_in_sector(out, origin, up, ahead, c.angle, c.inner_gap, c.half_width, 2.0f, 5.0f, false,
                                -1.0f, c.bias);
      const float distance = std::sqrt(out.x * out.x + out.z * out.z);
      ASSERT_GE(distance, 2.0f - 1e-4f);
      ASSERT_LE(distance, 5.0f + 1e-4f);
      ASSERT_NEAR(out.y, 0.0f, 1e-5f);
      // The remainder brings the difference into -pi to pi; without it, a direction and its equal
      // one turn away would seem far apart.
      float off = std::fabs(std::remainder(angle_in_plane(out) - c.angle, 2.0f * pi));
      low = std::min(low, off);
      high = std::max(high, off);
      // Inside, away from the band's ends where rounding decides.
      if (off > c.lowest + 1e-3f && off < c.highest - 1e-3f && distance > 2.001f && distance < 4.999f) {
        ASSERT_TRUE(is_position_in_sector(out, origin, up, ahead, c.angle, c.inner_gap, c.half_width, 2.0f, 5.0f,
                                          false, c.bias));
      }
    }
    // Staying inside the band is not enough: 3000 samples must also come within 0.01 of both
    // edges, so a band drawn too narrow fails as well.
    EXPECT_NEAR(low, c.lowest, 0.01f);
    EXPECT_NEAR(high, c.highest, 0.01f);
  }
}

TEST(SectorSampling, MembershipEdges) {
  // Places a point at a signed angle from +z, positive towards -x, matching the sector's own
  // convention.
  auto at_angle = [](float angle, float distance) {
    return vector3d(-std::sin(angle) * distance, 0.0f, std::cos(angle) * distance);
  };
  // In the bias rows the cut is 0.5 x 0.4 = 0.2, leaving an outer edge of 0.3 between the tested
  // angles 0.35 and 0.25. The points 45 degrees up are pi/4 = 0.785 off the centre line with tilt,
  // between the half-widths 0.5 and 1.0; without tilt their height is dropped and they lie on the
  // line.
  struct member_case {
    const char* what;
    vector3d q;
    float inner_gap, half_width, min_distance, max_distance, bias;
    bool tilt, inside;
  } cases[] = {
      {"on the centre line", at_angle(0, 3), 0, 0.5f, 1, 5, 0, false, true},
      {"distance limits are inclusive", at_angle(0.2f, 5), 0, 0.5f, 5, 5, 0, false, true},
      {"nearer than dmin", at_angle(0, 0.9f), 0, 0.5f, 1, 5, 0, false, false},
      {"beyond dmax", at_angle(0, 5.1f), 0, 0.5f, 1, 5, 0, false, false},
      {"bias 0.4: 0.35 rad off is outside", at_angle(0.35f, 3), 0, 0.5f, 0, 5, 0.4f, false, false},
      {"bias 0.4: 0.25 rad off is inside", at_angle(-0.25f, 3), 0, 0.5f, 0, 5, 0.4f, false, true},
      {"within the inner gap", at_angle(0.1f, 3), 0.2f, 0.5f, 0, 5, 0, false, false},
      {"beyond the inner gap", at_angle(-0.3f, 3), 0.2f, 0.5f, 0, 5, 0, false, true},
      {"0.00005 from the centre, any angle", vector3d(0.00005f, 0, -0.00001f), 0.2f, 0.3f, 0, 5, 0, false, true},
      {"height does not count without tilt", vector3d(0, 30, 3), 0, 0.5f, 1, 5, 0, false, true},
      {"45 degrees up: outside half-width 0.5 with tilt", vector3d(0, 3, 3), 0, 0.5f, 0, 10, 0, true, false},
      {"45 degrees up: inside half-width 1.0 with tilt", vector3d(0, 3, 3), 0, 1.0f, 0, 10, 0, true, true},
      {"45 degrees up: inside half-width 0.5 without tilt", vector3d(0, 3, 3), 0, 0.5f, 0, 10, 0, false, true},
  };
  // A failing row is reported by its text and the loop goes on to the others.
  for (const member_case& c : cases)
    EXPECT_EQ(is_position_in_sector(c.q, origin, up, ahead, 0.0f, c.inner_gap, c.half_width, c.min_distance,
                                    c.max_distance, c.tilt, c.bias),
              c.inside)
        << c.what;
}

TEST(SectorSampling, AReferenceAlongTheAxisFallsBackToPlusZ) {
  // Axis up, reference (0, 2, 0): angle 0 points along +z.
  EXPECT_TRUE(is_position_in_sector(vector3d(0, 0, 3), origin, up, vector3d(0, 2, 0), 0, 0, 0.1f, 0, 5, false, 0));
  // +x is pi/2 away from the fallback direction, far outside the half-width of 0.1. Without this
  // check a membership test that accepted any direction would pass.
  EXPECT_FALSE(is_position_in_sector(vector3d(3, 0, 0), origin, up, vector3d(0, 2, 0), 0, 0, 0.1f, 0, 5, false, 0));
  // An axis along x with the reference along it too: the fallback is +y.
  EXPECT_TRUE(is_position_in_sector(vector3d(0, 3, 0), origin, vector3d(1, 0, 0), vector3d(5, 0, 0), 0, 0, 0.1f, 0,
                                    5, false, 0));
}

TEST(SectorSampling, SlotCentresAndWidths) {
  // Centre and half-width are the values the slot number should turn into: 4 slots on the full
  // circle are pi/2 apart, on the half circle pi/4.
  struct slot_case {
    const char* what;
    int32_t slot, count;
    bool half;
    float centre, half_width;
  } cases[] = {
      {"4 of the full circle: 0", 0, 4, false, 0.0f, pi / 4},
      {"4 of the full circle: 1", 1, 4, false, pi / 2, pi / 4},
      {"4 of the full circle: 2", 2, 4, false, pi, pi / 4},
      {"4 of the full circle: 3", 3, 4, false, 3 * pi / 2, pi / 4},
      {"4 of the half circle: 0", 0, 4, true, -3 * pi / 8, pi / 8},
      {"4 of the half circle: 1", 1, 4, true, -pi / 8, pi / 8},
      {"4 of the half circle: 2", 2, 4, true, pi / 8, pi / 8},
      {"4 of the half circle: 3", 3, 4, true, 3 * pi / 8, pi / 8},
      {"0 slots count as one", 0, 0, false, 0.0f, pi},
      {"negative counts as one", 0, -3, false, 0.0f, pi},
  };
  auto at_angle = [](float angle) { return vector3d(-std::sin(angle) * 3, 0.0f, std::cos(angle) * 3); };
  for (const slot_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(is_position_in_slot(at_angle(c.centre), origin, up, ahead, c.slot, c.count, 0, 5, false, 0, c.half));
    // This point and the one tested next lie 0.01 either side of the slot's edge, which pins the
    // half-width closely.
    EXPECT_TRUE(
        is_position_in_slot(at_angle(c.centre + c.half_width - 0.01f), origin, up, ahead, c.slot, c.count, 0, 5, false,
                            0, c.half));
    // A single slot of half-width pi takes in the full circle, so there is no outside point to
    // test.
    if (c.half_width < pi - 0.1f) {
      EXPECT_FALSE(is_position_in_slot(at_angle(c.centre + c.half_width + 0.01f), origin, up, ahead, c.slot, c.count,
                                       0, 5, false, 0, c.half));
    }
    // The sampler draws inside the same slot.
    srand(static_cast<unsigned>(c.slot * 7 + 1));
    for (int i = 0; i < 200; ++i) {
      vector3d out;
      // Equal distance limits leave the angle as the one thing that varies.
      sample_position_in_slot(out, origin, up, ahead, c.slot, c.count, 3, 3, false, -1.0f, 0, c.half);
      const float off = std::fabs(std::remainder(angle_in_plane(out) - c.centre, 2.0f * pi));
      ASSERT_LE(off, c.half_width + 1e-4f);
    }
  }
}

TEST(SectorSampling, TiltRaisesTheDirectionByAnElevationInItsBiasedRange) {
  srand(5);
  float low = 10, high = -1;
  for (int i = 0; i < 3000; ++i) {
    vector3d out;
    // Half-width pi allows any heading, and the fixed distance of 2 lets the elevation be read
    // back from the height.
    sample_position_in_sector(out, origin, up, ahead, 0, 0, pi, 2, 2, true, -1.0f, 0.2f);
    // The height is 2 sin(elevation). The clamp guards asin against a quotient rounded past 1.
    const float elevation = std::asin(std::clamp(out.y / 2.0f, -1.0f, 1.0f));
    low = std::min(low, elevation);
    high = std::max(high, elevation);
  }
  // [b pi/2, pi/2 - b pi/2] for b = 0.2.
  EXPECT_NEAR(low, 0.2f * pi / 2, 0.01f);
  EXPECT_NEAR(high, pi / 2 - 0.2f * pi / 2, 0.01f);
  // b = 0.5 always gives pi/4.
  vector3d out;
  // At this bias the elevation range has no width, so one sample is enough whatever is drawn: the
  // height is 2 x 0.707 = 1.414.
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 1, 2, 2, true, -1.0f, 0.5f);
  EXPECT_NEAR(out.y, 2.0f * std::sin(pi / 4), 1e-4f);
}

TEST(SectorSampling, BeyondAPointLiesOnTheFarSideOrTheNearSide) {
  const vector3d a(0, 0, 0), b(10, 0, 0);
  srand(9);
  for (int i = 0; i < 300; ++i) {
    vector3d out;
    sample_position_beyond(out, a, b, 2, 4, 0, 0.3f, true, false, -1.0f);
    ASSERT_NEAR(out.y, 0.0f, 1e-5f);
    const float d = std::hypot(out.x - 10, out.z);
    ASSERT_GE(d, 2 - 1e-4f);
    ASSERT_LE(d, 4 + 1e-4f);
    // The lowest possible x is 10 + 2 cos 0.3 = 11.91.
    ASSERT_GT(out.x, 11.5f);  // within 0.3 rad of +x beyond b
    sample_position_beyond(out, a, b, 2, 4, 0, 0.3f, true, true, -1.0f);
    // Mirrored to the near side, the highest possible x is 10 - 1.91 = 8.09.
    ASSERT_LT(out.x, 8.5f);
  }
  // A near-vertical reference turns the axis to z: the plane is x-y, and
  // not flat, a sample rises out of it towards +z only.
  for (int i = 0; i < 100; ++i) {
    vector3d out;
    // The unit direction has y of about 0.999, above the 0.9 at which the axis changes from y to
    // z.
    sample_position_beyond(out, vector3d(0, 0, 0), vector3d(0, 10, 0.5f), 1, 1, 0, 0.2f, false, false, -1.0f);
    ASSERT_GE(out.y, 10.0f - 1e-4f);
    ASSERT_GE(out.z, 0.5f - 1e-4f);
    vector3d flat_out;
    sample_position_beyond(flat_out, vector3d(0, 0, 0), vector3d(0, 10, 0.5f), 1, 1, 0, 0.2f, true, false, -1.0f);
    ASSERT_NEAR(flat_out.z, 0.5f, 1e-4f);
    // At distance 1 and at most 0.2 rad off +y, the height is at least 10 + cos 0.2 = 10.98.
    ASSERT_GT(flat_out.y, 10.9f);
  }
}

TEST(SectorSampling, CoincidentPointsDrawARandomReferenceZThenYThenX) {
  // Two draws per component, z first; then the sector's three (flat).
  const vector3d p(5, 5, 5);
  srand(21);
  vector3d out;
  // Equal distances and a half-width of 0 leave the random reference as the only thing that
  // decides the position.
  sample_position_beyond(out, p, p, 3, 3, 0, 0.0f, true, false, -1.0f);
  // The reference by hand from the same seed.
  srand(21);
  float component[3];
  for (float& c : component) {
    const float sign = float(rand()) * (1.0f / 32767.0f) >= 0.5f ? 1.0f : -1.0f;
    c = sign * (0.0001f + float(rand()) * (1.0f / 32767.0f));
  }
  // The components were drawn in the order z, y, x, so they go in reversed.
  vector3d reference(component[2], component[1], component[0]);
  EXPECT_GE(std::fabs(reference.x), 0.0001f);
  EXPECT_GE(std::fabs(reference.y), 0.0001f);
  EXPECT_GE(std::fabs(reference.z), 0.0001f);
  reference.normalize();
  vector3d plane = reference;
  if (std::fabs(reference.y) <= 0.9f) plane.y = 0;  // in the ground plane
  plane.normalize();
  // Half-width 0 keeps the sample on the reference's line in its plane.
  const vector3d offset(out.x - 5, out.y - 5, out.z - 5);
  EXPECT_NEAR(std::sqrt(vector3d_length_squared(offset)), 3.0f, 1e-3f);
  // An offset of length 3 has a dot product of 3 with a unit vector only when both point the same
  // way, so this checks the direction.
  EXPECT_NEAR(vector3d_dot(offset, plane), 3.0f, 1e-3f);
}

class SectorSamplingWalls : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // Empties the shared grid, so that no entity left in it can stop a probe before the wall.
    the_entity_grid().clear();
    // A wall across +z whose face lies at z = 3.
    walls = std::make_unique<static_world_test::loaded_world>(
        std::vector<static_box_leaf_desc>{static_world_test::box_leaf(vector3d(-20, -5, 3), vector3d(20, 5, 6))},
        60.0f);
    ASSERT_TRUE(walls->ok());
  }
  // Releases the wall before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    walls.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<static_world_test::loaded_world> walls;
};

TEST_F(SectorSamplingWalls, AWallPullsThePositionBackByTheMargin) {
  srand(4);
  vector3d out;
  // With half-width 0 and both distances 8, any draw aims at (0, 0, 8). The ray meets the face at
  // z = 3 and the margin of 0.5 brings the position back to 2.5.
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 0.0f, 8, 8, false, 0.5f, 0);
  EXPECT_NEAR(out.z, 2.5f, 1e-3f);
  EXPECT_NEAR(out.x, 0.0f, 1e-4f);
  // A negative margin skips the test: the position lies inside the wall.
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 0.0f, 8, 8, false, -1.0f, 0);
  // z = 8 is past the wall's far side at z = 6, so no pull-back took place.
  EXPECT_NEAR(out.z, 8.0f, 1e-4f);
  // A position short of the wall stays where it was drawn.
  sample_position_in_sector(out, origin, up, ahead, 0, 0, 0.0f, 2, 2, false, 0.5f, 0);
  EXPECT_NEAR(out.z, 2.0f, 1e-4f);
}

}  // namespace
