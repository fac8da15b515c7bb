/*
 * Checks the number natives by running each through a script thread set up for the test and
 * reading back the slots it leaves. Natives with a fixed answer go through one table. The random
 * ones are compared draw by draw with a small model of the run time's generator, seeded with the
 * same value as std::rand(). Model and library must therefore advance in step: a native that draws
 * once too often or too seldom puts later comparisons out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "script/library/script_native_test_support.h"

namespace {

struct math_case {
  const char* native;
  float argument;
  // One float per slot left on the stack, so a vector result lists three.
  std::vector<float> expected;
  float tolerance;  // 0: exactly
};

// Arguments that stand for whole numbers are cut toward zero first: 2.9 is looked up as type 2 and
// gives 10, and -0.5 becomes 0.
const math_case math_cases[] = {
    {"slf__sqrt__num__t", 16.0f, {4.0f}, 0},
    {"slf__sqrt__num__t", 2.0f, {1.4142135f}, 0},
    {"slf__sin__num__t", 0.0f, {0.0f}, 1e-6f},
    {"slf__sin__num__t", 1.5707964f, {1.0f}, 1e-6f},
    {"slf__sin__num__t", -0.5f, {-0.47942554f}, 1e-5f},
    {"slf__cos__num__t", 0.0f, {1.0f}, 1e-6f},
    {"slf__cos__num__t", 3.1415927f, {-1.0f}, 1e-6f},
    {"slf__cos__num__t", 1.0f, {0.54030231f}, 1e-5f},
    {"slf__acos__num__t", 0.0f, {1.5707964f}, 0},
    {"slf__acos__num__t", 1.0f, {0.0f}, 1e-6f},
    {"slf__acos__num__t", -1.0f, {3.1415927f}, 1e-6f},
    {"slf__acos__num__t", 0.5f, {1.0471976f}, 1e-4f},
    {"slf__sin_cos__num__t", 1.5707964f, {1.0f, 0.0f, 0.15915494f}, 1e-6f},
    {"slf__sin_cos__num__t", 0.0f, {0.0f, 1.0f, 0.15915494f}, 1e-6f},
    {"slf__get_int_num__num__t", 2.7f, {2.0f}, 0},
    {"slf__get_int_num__num__t", -2.7f, {-2.0f}, 0},
    {"slf__get_int_num__num__t", -0.5f, {0.0f}, 0},
    {"slf__get_script_user_vector__num__t", 5.0f, {0.0f, 0.0f, 0.0f}, 0},
    {"slf__get_points_awarded_by_type__num__t", 4.0f, {200.0f}, 0},
    {"slf__get_points_awarded_by_type__num__t", 2.9f, {10.0f}, 0},
    {"slf__get_points_awarded_by_type__num__t", 5.0f, {0.0f}, 0},
    {"slf__get_points_awarded_by_type__num__t", -1.0f, {0.0f}, 0},
};

TEST(ScriptMathNatives, Table) {
  for (const math_case& c : math_cases) {
    SCOPED_TRACE(std::string(c.native) + " of " + std::to_string(c.argument));
    auto native = make_core_native(c.native);
    ASSERT_NE(native, nullptr);
    // A new thread for each row, so the slots read back can only come from this call.
    native_test_thread t;
    t.num(c.argument);
    EXPECT_TRUE(t.call(native.get()));
    std::vector<float> result = t.nums();
    ASSERT_EQ(result.size(), c.expected.size());
    for (size_t i = 0; i < result.size(); ++i) {
      if (c.tolerance == 0)
        EXPECT_EQ(result[i], c.expected[i]) << "slot " << i;
      else
        EXPECT_NEAR(result[i], c.expected[i], c.tolerance) << "slot " << i;
    }
  }
}

TEST(ScriptMathNatives, SquareRootOfANegativeNumberIsNotANumber) {
  auto native = make_core_native("slf__sqrt__num__t");
  native_test_thread t;
  t.num(-1.0f);
  EXPECT_TRUE(t.call(native.get()));
  // NaN compares unequal even to itself, so the table's comparisons could not express this result.
  EXPECT_TRUE(std::isnan(t.nums().at(0)));
}

// The run time's generator, as the game's: seeded per thread, 0 to 32767.
class run_time_rand {
 public:
  explicit run_time_rand(uint32_t seed) : state_(seed) {}
  // The state wraps modulo 2^32, and bits 16 to 30 of the new state are the draw. From seed 1 the
  // state becomes 214013 + 2531011 = 2745024, and shifted right by 16 that gives 41.
  uint32_t next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFFu;
  }

 private:
  uint32_t state_;
};

float call_num(const char* name, float argument) {
  auto native = make_core_native(name);
  native_test_thread t;
  t.num(argument);
  t.call(native.get());
  return t.nums().at(0);
}

// The count 5.7 is cut to 5 before the remainder is taken, so results run from 0 to 4.
TEST(ScriptMathNatives, RandomIsTheDrawModTheWholeCount) {
  std::srand(7);
  run_time_rand expected(7);
  for (int i = 0; i < 20; ++i) {
    float r = call_num("slf__random__num__t", 5.7f);
    EXPECT_EQ(r, static_cast<float>(expected.next() % 5)) << "draw " << i;
  }
}

// A count below 1 gives 0 and draws nothing, so the next draw is the one
// that would have come first.
TEST(ScriptMathNatives, RandomOfNoWholeCountGivesZeroWithoutADraw) {
  std::srand(1);
  for (float count : {0.0f, -3.0f, 0.9f, std::nanf("")}) EXPECT_EQ(call_num("slf__random__num__t", count), 0.0f);
  // 41 is the first draw after seed 1, so none of the four calls above consumed one.
  EXPECT_EQ(std::rand(), 41);
}

TEST(ScriptMathNatives, FloatRandomRunsFromZeroToTheArgumentBothIncluded) {
  std::srand(3);
  run_time_rand expected(3);
  for (int i = 0; i < 10; ++i) {
    // The product stays in double and is rounded to float once, as in the native; rounding earlier
    // could break the exact comparison.
    double unit = static_cast<double>(expected.next()) * (1.0 / 32767.0);
    EXPECT_EQ(call_num("slf__float_random__num__t", 2.5f), static_cast<float>(unit * 2.5));
  }
  // A seed whose first draw is the largest, 32767, gives the argument itself.
  uint32_t seed = 0;
  while (run_time_rand(seed).next() != 32767u) ++seed;
  // The search ran on the model alone, so the library still has to be given the seed it found.
  std::srand(seed);
  EXPECT_EQ(call_num("slf__float_random__num__t", 2.5f), 2.5f);
}

// Anything but exactly one result slot comes back as NaN, which equals no expected value and so
// fails the caller's comparison.
float call_draw(const char* name) {
  auto native = make_core_native(name);
  native_test_thread t;
  EXPECT_TRUE(t.call(native.get()));
  std::vector<float> out = t.nums();
  return out.size() == 1 ? out[0] : std::nanf("");
}

// Both ends are reached: the draw 0 and the draw 32767 give the bounds
// exactly, and each call takes one draw.
TEST(ScriptMathNatives, TheUnitDrawsReachBothEnds) {
  // The search ends because the multiplier is odd: each seed leads to a different next state, so
  // every draw value has seeds that produce it.
  uint32_t top_seed = 0;
  while (run_time_rand(top_seed).next() != 32767u) ++top_seed;
  uint32_t zero_seed = 0;
  while (run_time_rand(zero_seed).next() != 0u) ++zero_seed;
  struct draw_case {
    const char* native;
    uint32_t seed;
    float expected;
  };
  const draw_case cases[] = {
      {"slf__ZERO_TO_ONE__t", top_seed, 1.0f},
      {"slf__ZERO_TO_ONE__t", zero_seed, 0.0f},
      {"slf__PLUS_MINUS_ONE__t", top_seed, 1.0f},
      {"slf__PLUS_MINUS_ONE__t", zero_seed, -1.0f},
  };
  for (const draw_case& c : cases) {
    std::srand(c.seed);
    EXPECT_EQ(call_draw(c.native), c.expected) << c.native << " seed " << c.seed;
  }
  std::srand(5);
  run_time_rand expected(5);
  for (int i = 0; i < 5; ++i) {
    const double r = static_cast<double>(expected.next());
    const float unit = call_draw("slf__ZERO_TO_ONE__t");
    EXPECT_EQ(unit, static_cast<float>(r * 3.0518509447574615e-05));
    const double next = static_cast<double>(expected.next());
    // Rounding to float before subtracting 1 is part of the result, so the model rounds at the
    // same point.
    const float twice = static_cast<float>(next * 3.0518509447574615e-05 * 2.0);
    EXPECT_EQ(call_draw("slf__PLUS_MINUS_ONE__t"), static_cast<float>(static_cast<double>(twice) - 1.0));
  }
}

}  // namespace
