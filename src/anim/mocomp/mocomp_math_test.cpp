/*
 * Pins the edge cases of the mocomp math helpers: angles past a half turn, empty and inverted
 * ranges, name keys and matrices that must match exactly, direction limits and a position hash.
 * Most tests call the helpers on local values and need no set-up. The interface lookup at the end
 * stands on the world fixture, because it builds an entity and its interface table. Results are
 * compared exactly where rounding has no say, and within a tolerance where sines and square roots
 * come in.
 */
#include "anim/mocomp/mocomp_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/scalar/fast_math.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

// The factor is pi / 180, so the rows below can be written in degrees. 90 gives about (1, 0, 0),
// which makes a turn towards the right positive.
vector3d heading(float degrees) {
  const float a = degrees * 0.01745329301f;
  // forward z, right x
  return vector3d(std::sin(a), 0.0f, std::cos(a));
}

TEST(mocomp_math, SignedAngleDegreesWrapsPastAHalfTurnButKeepsAHalfTurnItself) {
  const vector3d forward(0, 0, 1), right(1, 0, 0);
  struct row {
    float direction;
    float expected;
  };
  // 190 is past the half turn and comes back as 190 - 360 = -170, and 270 as -90; -170 is already
  // within range and stays.
  const row rows[] = {{0, 0}, {90, 90}, {-90, -90}, {190, -170}, {270, -90}, {-170, -170}, {45, 45}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.direction);
    EXPECT_NEAR(signed_angle_degrees(forward, right, heading(r.direction)), r.expected, 0.01f);
  }
  // Straight behind: exactly pi from the arc tangent, which is 180 and stays.
  EXPECT_EQ(signed_angle_degrees(forward, right, vector3d(0, 0, -1)), 180.0f);
  // A zero vector has no direction; the answer is a plain 0, not a NaN.
  EXPECT_EQ(signed_angle_degrees(forward, right, vector3d(0, 0, 0)), 0.0f);
}

TEST(mocomp_math, RangedBlendClampsBetweenItsEndsAndStepsWhenTheRangeIsEmpty) {
  // Centre 10, half-width 2, input range 1 to 3. Input 2 is halfway and gives 10; 0 clamps to 10 -
  // 2 = 8 and 5 to 10 + 2 = 12.
  const ranged_blend_range r{10.0f, 2.0f, 1.0f, 3.0f};
  EXPECT_FLOAT_EQ(ranged_blend(r, 0.0f), 8.0f);
  EXPECT_FLOAT_EQ(ranged_blend(r, 2.0f), 10.0f);
  EXPECT_FLOAT_EQ(ranged_blend(r, 5.0f), 12.0f);
  // With low equal to high there is no width to divide by, so the result jumps from 8 to 12 as
  // soon as the input passes low.
  const ranged_blend_range step{10.0f, 2.0f, 2.0f, 2.0f};
  EXPECT_FLOAT_EQ(ranged_blend(step, 3.0f), 12.0f);
  EXPECT_FLOAT_EQ(ranged_blend(step, 2.0f), 8.0f) << "not past low";
  const ranged_blend_range inverted{10.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_FLOAT_EQ(ranged_blend(inverted, 2.0f), 8.0f);
}

TEST(mocomp_math, CounterFractionIsZeroForAnEmptyOrInvertedRange) {
  EXPECT_EQ(counter_fraction(5, 5, 5), 0.0f);
  // (7 - 5) / (9 - 5) = 0.5.
  EXPECT_EQ(counter_fraction(7, 5, 9), 0.5f);
  EXPECT_EQ(counter_fraction(7, 9, 5), 0.0f);
  // (3 - 5) / (9 - 5) = -0.5, so the difference must be taken signed; an unsigned one would wrap
  // to a huge value.
  EXPECT_EQ(counter_fraction(3, 5, 9), -0.5f) << "below the range is not clamped";
}

TEST(mocomp_math, NameKeysCompareInAllThirtyTwoBytesNotByTheHashAlone) {
  hashed_name a("Walk_Loop");
  hashed_name b("walk_loop");
  EXPECT_TRUE(name_key_equal(a, b)) << "both are lower-cased";
  hashed_name c = a;
  // The name is nine characters long, so byte 20 lies beyond it, where a string comparison would
  // not look.
  c.text[20] = 'x';  // same hash, other bytes
  EXPECT_FALSE(name_key_equal(a, c));
  EXPECT_TRUE(name_key_differs(a, c));

  // The list holds untyped pointers, so the lookup depends on the layout: the key must follow two
  // 32-bit words.
  struct named {
    uint32_t words[2];
    hashed_name key;
  };
  named first{{1, 2}, hashed_name("run")};
  named second{{3, 4}, hashed_name("walk_loop")};
  named third{{5, 6}, hashed_name("walk_loop")};
  // The null entry must be skipped, and of the two entries with the same key the earlier one is
  // returned.
  void* list[] = {&first, nullptr, &second, &third};
  EXPECT_EQ(find_name_key(list, 4, b), &second);
  EXPECT_EQ(find_name_key(list, 4, c), nullptr);
  EXPECT_EQ(find_name_key(list, 1, b), nullptr);
}

TEST(mocomp_math, MatrixEqualityIsExactInAllSixteenFloats) {
  matrix4x4 a, b;
  a.set_identity();
  b.set_identity();
  EXPECT_TRUE(matrix4x4_equal(a, b));
  // Small enough to pass a comparison with a tolerance, so this holds only if the floats are
  // compared exactly.
  b.m[2][3] = 1e-30f;
  EXPECT_FALSE(matrix4x4_equal(a, b));
  // Comparing the raw bytes would call this matrix equal to itself; the floats have to be compared
  // as numbers.
  a.m[1][1] = std::nanf("");
  EXPECT_FALSE(matrix4x4_equal(a, a)) << "a NaN is unequal even to itself";
}

// Limits {x min, x max, y min, y max, z min, z max}.
TEST(mocomp_math, ClampDirectionHoldsOneComponentAndKeepsTheVectorUnit) {
  // A component outside its range is set to the nearer limit and the other two are scaled to fill
  // up the unit length. For {0.6, 0, -0.8} on x, x becomes 0.5 and z becomes -0.8 * 0.866 / 0.8 =
  // -0.866. With nothing in the other two, the result is the full axis with the limit's sign, even
  // though that lies outside the range.
  const float limits[6] = {-0.5f, 0.5f, -0.1f, 0.1f, 0.6f, 1.0f};
  const float s = 0.8660254f;  // sqrt(1 - 0.25)
  struct row {
    char axis;
    vector3d in;
    bool clamped;
    vector3d out;
  } rows[] = {
      {'x', {1, 0, 0}, true, {1, 0, 0}},            // nothing left to rescale: back to +1
      {'x', {-1, 0, 0}, true, {-1, 0, 0}},
      {'x', {0.8f, 0.6f, 0}, true, {0.5f, s, 0}},   // the rest rescaled to unit length
      {'x', {0.6f, 0, -0.8f}, true, {0.5f, 0, -s}},
      {'x', {0.3f, 0.4f, 0}, false, {0.3f, 0.9539392f, 0}},  // inside, but not unit: rescaled
      {'x', {0.28f, 0.96f, 0}, false, {0.28f, 0.96f, 0}},    // inside and unit: untouched
      {'y', {0, 1, 0}, true, {0, 1, 0}},
      {'y', {0.6f, 0.8f, 0}, true, {0.994987f, 0.1f, 0}},
      {'z', {0.8f, 0, 0.6f}, false, {0.8f, 0, 0.6f}},
      {'z', {1, 0, 0}, true, {0.8f, 0, 0.6f}},
      {'z', {0, 0, -1}, true, {0, 0, 1}},                    // 0.6 with nothing across: +1
  };
  for (const row& r : rows) {
    // The clamp changes the vector in place; the copy keeps r.in intact for the failure message.
    vector3d v = r.in;
    const bool clamped = r.axis == 'x'   ? clamp_direction_x(limits, v)
                         : r.axis == 'y' ? clamp_direction_y(limits, v)
                                         : clamp_direction_z(limits, v);
    EXPECT_EQ(clamped, r.clamped) << r.axis << " " << r.in.x << " " << r.in.y << " " << r.in.z;
    EXPECT_NEAR(v.x, r.out.x, 1e-5f);
    EXPECT_NEAR(v.y, r.out.y, 1e-5f);
    EXPECT_NEAR(v.z, r.out.z, 1e-5f);
  }
}

TEST(mocomp_math, TheFixedPositionHashRoundsHalfwayDownAndFindsPointsWithinItsTolerance) {
  // Cells are 0.1 wide: 0.05 is half a cell and goes down to 0, while 0.06 goes up to 1.
  EXPECT_EQ(fixed_position_hash_index(vector3d(0.05f, 0, 0), 2048), 0u);
  EXPECT_EQ(fixed_position_hash_index(vector3d(0.06f, 0, 0), 2048), 1u);
  EXPECT_EQ(fixed_position_hash_index(vector3d(0, 0.1f, 0), 2048), 75331u & 2047u);
  // Cell -1 wraps modulo 2^32 before the mask: 1348817 & 2047 is 1233, so the index is 2048 - 1233
  // = 815.
  EXPECT_EQ(fixed_position_hash_index(vector3d(0, 0, -0.1f), 2048), (0u - 1348817u) & 2047u);

  fixed_position_entry* buckets[fixed_position_hash_buckets] = {};
  fixed_position_entry far{0.31f, 0.2f, 0.1f, 0, 1.0f, nullptr, nullptr, nullptr};
  fixed_position_entry near{0.3f, 0.2f, 0.1f, 0, 2.0f, nullptr, nullptr, nullptr};
  const vector3d p(0.3f, 0.2f, 0.1f);
  const uint32_t i = fixed_position_hash_index(p, 2048);
  ASSERT_EQ(fixed_position_hash_index(vector3d(far.x, far.y, far.z), 2048), i) << "one bucket for both";
  buckets[i] = &far;
  // The entry that does not match heads the chain, so the find has to compare positions and walk
  // on, not return the first entry of the bucket.
  far.next = &near;
  EXPECT_EQ(fixed_position_hash_find(buckets, p), &near);
  // 0.00005 squared is 2.5e-9, under the 1e-8 limit; the 0.0002 below squares to 4e-8 and misses.
  EXPECT_EQ(fixed_position_hash_find(buckets, vector3d(0.3f + 0.00005f, 0.2f, 0.1f)), &near)
      << "a squared distance below 1e-8 is the same key";
  EXPECT_EQ(fixed_position_hash_find(buckets, vector3d(0.3f + 0.0002f, 0.2f, 0.1f)), nullptr);
  EXPECT_EQ(fixed_position_hash_find(buckets, vector3d(5, 5, 5)), nullptr);
}

TEST(mocomp_math, FastArcCosineIsAHalfTurnLessTheFastArcSine) {
  // Exact equality holds only while the arc cosine is derived from the arc sine; a separate
  // approximation would differ in the last bits.
  for (float x : {-1.0f, -0.3f, 0.0f, 0.5f, 1.0f}) EXPECT_EQ(fast_acos(x), half_pi - fast_asin(x));
  EXPECT_NEAR(fast_acos(0.5f), 1.0471976f, 1e-4f);
}

class physical_lookup : public entity_test::world_fixture {};

TEST_F(physical_lookup, ThePhysicalInterfaceIsFoundUnderTheTableLockAndNullWithoutIt) {
  entity e;
  EXPECT_EQ(get_physical_interface_locked(&e), nullptr) << "no table";
  EXPECT_EQ(get_physical_interface_locked(nullptr), nullptr);
  auto* t = new entity_interface_table();
  e.interfaces = t;
  // An interface of another type goes in first, so a lookup that took whatever the table holds
  // would fail here.
  interface_table_insert(t, new entity_test::test_interface(interface_type_damage));
  EXPECT_EQ(get_physical_interface_locked(&e), nullptr) << "no physical interface";
  auto* physical = new entity_test::test_interface(interface_type_physical);
  interface_table_insert(t, physical);
  EXPECT_EQ(get_physical_interface_locked(&e), physical);
}

}  // namespace
