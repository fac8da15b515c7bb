/*
 * Runs the vector natives by name on small script threads and checks what they leave on the stack.
 * Most behaviour sits in one table: a single loop pushes a row's arguments above a marker word,
 * calls the native and compares the slots that remain. Separate tests cover what the table can't
 * express, namely NaN results, the full list of names, a call with too few arguments and a sweep
 * of parallel vectors. Each call gets a fresh thread, so no stack contents carry over from one
 * case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

constexpr float half_pi_f = 1.5707964f;
constexpr float inf = std::numeric_limits<float>::infinity();
// Const and not constexpr, because std::nanf is not a constexpr function.
const float nan_f = std::nanf("");
// Pushed below the arguments, so a native that removes too much or writes too low is noticed.
constexpr uint32_t marker = 0xA5A5A5A5;

struct vector_case {
  const char* native;
  std::vector<float> arguments;  // slot by slot, a vector as three
  std::vector<float> expected;   // the result's slots
  // Exact comparison treats 0 and -0 as equal, so the sign of a zero result goes unchecked. A NaN
  // can't be expected here, as it equals nothing, itself included.
  float tolerance;               // 0: exactly
};

// A native may have several rows, and these pin down edge cases as well as plain results: signed
// zeros, NaN operands, zero-length vectors and a segment whose ends coincide. Note the angle
// between (0.001, 0, 0) and (0, 0.01, 0): it is 0 although they are perpendicular, so very short
// vectors count as having no angle.
const vector_case vector_cases[] = {
    // The constructor is inert: of the vector it is called on and its three
    // numbers it removes three slots (the numbers) and writes nothing, so
    // the vector below them is what is left.
    {"slf__vector3d__vector3d__num__num__num__t", {9, 8, 7, 1, -2, 3.5f}, {9, 8, 7}, 0},
    {"slf__vector3d__operator_plus__vector3d__t", {1, 2, 3, 4, 5, 6}, {5, 7, 9}, 0},
    {"slf__vector3d__operator_minus__vector3d__t", {1, 2, 3, 4, 6, 8}, {-3, -4, -5}, 0},
    {"slf__vector3d__operator_multiply__num__t", {1, -2, 3, 2}, {2, -4, 6}, 0},
    {"slf__vector3d__operator_divide__num__t", {1, 2, -3, 2}, {0.5f, 1, -1.5f}, 0},
    {"slf__vector3d__operator_divide__num__t", {1, -2, 3, 0}, {inf, -inf, inf}, 0},
    {"slf__vector3d__operator_equals_equals__vector3d__t", {1, 2, 3, 1, 2, 3}, {1}, 0},
    {"slf__vector3d__operator_equals_equals__vector3d__t", {1, 2, 3, 1, 2, 4}, {0}, 0},
    {"slf__vector3d__operator_equals_equals__vector3d__t", {0, 0, 0, -0.0f, -0.0f, -0.0f}, {1}, 0},
    {"slf__vector3d__operator_equals_equals__vector3d__t", {nan_f, 0, 0, nan_f, 0, 0}, {0}, 0},
    {"slf__vector3d__operator_not_equals__vector3d__t", {nan_f, 0, 0, nan_f, 0, 0}, {1}, 0},
    {"slf__vector3d__operator_not_equals__vector3d__t", {1, 2, 3, 1, 2, 3}, {0}, 0},
    {"slf__vector3d__operator_not_equals__vector3d__t", {1, 2, 3, 1, 5, 3}, {1}, 0},
    {"slf__vector3d__length__t", {3, 4, 12}, {13}, 0},
    {"slf__vector3d__length2__t", {3, 4, 12}, {169}, 0},
    {"slf__vector3d__xz_length2__t", {3, 4, 12}, {153}, 0},
    {"slf__vector3d__xy_norm__t", {3, 4, 12}, {5}, 0},
    {"slf__vector3d__xz_norm__t", {5, 4, 12}, {13}, 0},
    {"slf__vector3d__x__t", {7, 8, 9}, {7}, 0},
    {"slf__vector3d__y__t", {7, 8, 9}, {8}, 0},
    {"slf__vector3d__z__t", {7, 8, 9}, {9}, 0},
    {"slf__dot__vector3d__vector3d__t", {1, 2, 3, 4, -5, 6}, {12}, 0},
    {"slf__cross__vector3d__vector3d__t", {1, 0, 0, 0, 1, 0}, {0, 0, 1}, 0},
    {"slf__cross__vector3d__vector3d__t", {1, 2, 3, 4, 5, 6}, {-3, 6, -3}, 0},
    {"slf__normal__vector3d__t", {3, 0, 4}, {0.6f, 0, 0.8f}, 1e-6f},
    {"slf__normal__vector3d__t", {0, 0, 0}, {0, 0, 0}, 0},
    {"slf__distance3d__vector3d__vector3d__t", {1, 1, 1, 4, 5, 1}, {5}, 0},
    {"slf__distance3d_sqr__vector3d__vector3d__t", {1, 1, 1, 4, 5, 1}, {25}, 0},
    {"slf__angle_between__vector3d__vector3d__t", {2, 0, 0, 0, 0, 3}, {half_pi_f}, 1e-6f},
    {"slf__angle_between__vector3d__vector3d__t", {1, 0, 0, -1, 0, 0}, {3.1415927f}, 1e-3f},
    {"slf__angle_between__vector3d__vector3d__t", {0, 0, 0, 1, 0, 0}, {0}, 0},
    {"slf__angle_between__vector3d__vector3d__t", {1e-3f, 0, 0, 0, 1e-2f, 0}, {0}, 0},
    // The rotation matrix is built for the negated angle: a quarter turn
    // about +z takes x to -y.
    {"slf__rotate_vector__vector3d__vector3d__num__t", {1, 0, 0, 0, 0, 2, half_pi_f}, {0, -1, 0}, 1e-5f},
    {"slf__rotate_vector__vector3d__vector3d__num__t", {0, 2, 0, 5, 0, 0, half_pi_f}, {0, 0, -2}, 1e-5f},
    {"slf__rotate_vector__vector3d__vector3d__num__t", {1, 2, 3, 0, 1, 0, 0}, {1, 2, 3}, 1e-5f},
    // Facing +x with up +y: local forward (z) becomes the facing, local x
    // becomes -z, up stays up.
    {"slf__rotate_vector__vector3d__vector3d__vector3d__t", {0, 0, 1, 2, 0, 0, 0, 3, 0}, {1, 0, 0}, 1e-6f},
    {"slf__rotate_vector__vector3d__vector3d__vector3d__t", {1, 0, 0, 2, 0, 0, 0, 3, 0}, {0, 0, -1}, 1e-6f},
    {"slf__rotate_vector__vector3d__vector3d__vector3d__t", {0, 4, 0, 2, 0, 0, 0, 3, 0}, {0, 4, 0}, 1e-6f},
    {"slf__reflect_vector__vector3d__vector3d__t", {1, -1, 0, 0, 1, 0}, {1, 1, 0}, 0},
    {"slf__reflect_vector__vector3d__vector3d__t", {1, 1, 0, 0, 1, 0}, {-1, 1, 0}, 0},
    {"slf__reflect_vector__vector3d__vector3d__t", {1, 1, 0, 0, -5, 0}, {1, -1, 0}, 0},
    {"slf__closest_point_segment__vector3d__vector3d__vector3d__t", {0, 0, 0, 10, 0, 0, 3, 5, 0}, {3, 0, 0}, 1e-6f},
    {"slf__closest_point_segment__vector3d__vector3d__vector3d__t", {0, 0, 0, 10, 0, 0, -2, 1, 0}, {0, 0, 0}, 0},
    {"slf__closest_point_segment__vector3d__vector3d__vector3d__t", {0, 0, 0, 10, 0, 0, 12, -1, 4}, {10, 0, 0}, 0},
    {"slf__closest_point_segment__vector3d__vector3d__vector3d__t", {1, 1, 1, 1, 1, 1, 5, 5, 5}, {1, 1, 1}, 0},
};

TEST(ScriptVectorNatives, EachNativeLeavesItsResultWhereItsArgumentsBegan) {
  for (const vector_case& c : vector_cases) {
    // Names the native in any failure below, since the loop runs every row through the same
    // assertions.
    SCOPED_TRACE(c.native);
    auto native = make_core_native(c.native);
    // A failed ASSERT leaves the whole test, so the rows after an unknown name are not run.
    ASSERT_NE(native, nullptr);
    native_test_thread t;
    t.word(marker);
    for (float a : c.arguments) t.num(a);
    // True means the native finished in this one call.
    EXPECT_TRUE(t.call(native.get()));
    std::vector<uint32_t> words = t.words();
    // Must come before the indexing below. For the dot product the marker and six slots go in, and
    // the marker and one slot are left.
    ASSERT_EQ(words.size(), 1 + c.expected.size());
    // Compared as a raw word, so the check is on the exact bits and not on a float value.
    EXPECT_EQ(words[0], marker);
    std::vector<float> result = t.nums();
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Index 0 of the result is the marker read as a float, so the native's own slots start at 1.
      if (c.tolerance == 0)
        EXPECT_EQ(result[1 + i], c.expected[i]) << "slot " << i;
      else
        EXPECT_NEAR(result[1 + i], c.expected[i], c.tolerance) << "slot " << i;
    }
  }
}

TEST(ScriptVectorNatives, ZeroOverZeroIsNotANumber) {
  auto native = make_core_native("slf__vector3d__operator_divide__num__t");
  native_test_thread t;
  // 0 / 0 gives NaN and 1 / 0 gives infinity, so a single call shows both outcomes. There is no
  // marker here, hence exactly three slots afterwards.
  t.vector(vector3d(0, 1, 0)).num(0.0f);
  EXPECT_TRUE(t.call(native.get()));
  std::vector<float> r = t.nums();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_EQ(r[1], inf);
  EXPECT_TRUE(std::isnan(r[2]));
}

TEST(ScriptVectorNatives, EveryNativeOfTheClassAndTheVectorFunctionsIsHere) {
  const char* const names[] = {
      "slf__vector3d__vector3d__num__num__num__t",
      "slf__vector3d__operator_plus__vector3d__t", "slf__vector3d__operator_minus__vector3d__t",
      "slf__vector3d__operator_multiply__num__t", "slf__vector3d__operator_divide__num__t",
      "slf__vector3d__operator_equals_equals__vector3d__t", "slf__vector3d__operator_not_equals__vector3d__t",
      "slf__vector3d__length__t", "slf__vector3d__length2__t", "slf__vector3d__xz_length2__t",
      "slf__vector3d__xy_norm__t", "slf__vector3d__xz_norm__t", "slf__vector3d__x__t", "slf__vector3d__y__t",
      "slf__vector3d__z__t", "slf__dot__vector3d__vector3d__t", "slf__cross__vector3d__vector3d__t",
      "slf__normal__vector3d__t", "slf__distance3d__vector3d__vector3d__t",
      "slf__distance3d_sqr__vector3d__vector3d__t", "slf__angle_between__vector3d__vector3d__t",
      "slf__rotate_vector__vector3d__vector3d__num__t", "slf__rotate_vector__vector3d__vector3d__vector3d__t",
      "slf__reflect_vector__vector3d__vector3d__t", "slf__closest_point_segment__vector3d__vector3d__vector3d__t"};
  // The size check catches a row added to the table but not listed here, while the lookups catch a
  // listed name that is gone or changed.
  EXPECT_EQ(script_vector_natives().size(), std::size(names));
  for (const char* name : names) EXPECT_NE(script_core_native_find(name), nullptr) << name;
}

// A call that finds fewer bytes than its arguments faults the thread and
// leaves the stack as it was.
TEST(ScriptVectorNatives, TooFewArgumentsFaultTheThreadAndTouchNothing) {
  debug_capture capture;
  auto native = make_core_native("slf__vector3d__operator_plus__vector3d__t");
  native_test_thread t;
  // Four slots where the operator needs six: one whole vector and only the first component of the
  // second.
  t.num(1).num(2).num(3).num(4);
  // The body returns true even though the call failed, so only the thread's fault flag tells this
  // apart from a normal finish.
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  EXPECT_EQ(t.nums(), (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace

namespace {

// Parallel and opposite vectors put the cosine a rounding step past 1 in
// magnitude for many lengths; the arcsine's argument is held to [-1, 1], so
// the angle stays 0 or pi and never turns into NaN.
TEST(ScriptVectorNatives, AngleBetweenParallelVectorsIsNeverNaN) {
  // One native object serves the whole sweep, which works because its body keeps nothing between
  // calls.
  auto native = make_core_native("slf__angle_between__vector3d__vector3d__t");
  ASSERT_NE(native, nullptr);
  // Components such as 0.1 and 0.7 have no exact float form, so products and lengths round
  // differently from one scale to the next.
  const vector3d bases[] = {{0.1f, 0.2f, 0.3f}, {0.7f, 0.3f, 0.9f}, {1.1f, 2.3f, 3.7f}, {3, 7, 11}};
  for (const vector3d& a : bases) {
    for (int k = 1; k <= 200; ++k) {
      for (float sign : {1.0f, -1.0f}) {
        // The factor runs from 0.37 to 74 in magnitude. The negative sign gives the opposite
        // vector, whose angle is pi.
        const float scale = sign * (0.37f * static_cast<float>(k));
        native_test_thread t;
        t.vector(a).vector(vector3d(a.x * scale, a.y * scale, a.z * scale));
        ASSERT_TRUE(t.call(native.get()));
        const float angle = t.nums().at(0);
        // Checked before the comparison, so that a NaN stops the sweep at once and reports the k
        // and sign that led to it.
        ASSERT_FALSE(std::isnan(angle)) << "k " << k << " sign " << sign;
        // The tolerance is wide because the angle is very sensitive near 0 and pi: a cosine off by
        // about 6e-8 already shifts it by about 3.5e-4.
        EXPECT_NEAR(angle, sign > 0 ? 0.0f : 3.1415927f, 2e-3f) << "k " << k;
      }
    }
  }
}

}  // namespace
