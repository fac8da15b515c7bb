/*
 * Holds the scalar helpers to two standards: exact bit patterns at chosen arguments, so that a
 * reordered float step shows, and closeness to the C library over whole ranges. Further cases pin
 * the zeros, NaNs, clamps and branch limits where the formulas change course.
 */
#include "core/math/scalar/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The float's own bits, copied with memcpy because reading it through a uint32_t pointer would
// break the aliasing rules. Unlike ==, comparing them tells -0 from 0 and lets a NaN equal itself.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Values worked out independently from the polynomials with every step
// rounded to float; they pin the order of the float steps, which the game's
// behaviour depends on.
TEST(FastMath, PinnedFloatSteps) {
  struct pinned {
    const char* what;
    float value;
    uint32_t expected;
  };
  // The sine of 0 is pinned at about -1.1e-6, not 0: fast_sin adds a rounded 3 pi / 2 before
  // taking the cosine, and the error stays in the answer.
  const pinned cases[] = {
      {"cos 0", fast_cos(0.0f), 0x3f800000u},
      {"cos 0.3", fast_cos(0.3f), 0x3f7490efu},
      {"cos 1", fast_cos(1.0f), 0x3f0a5140u},
      {"cos 2.5", fast_cos(2.5f), 0xbf4d17beu},
      {"cos -4", fast_cos(-4.0f), 0xbf275532u},
      {"cos 100", fast_cos(100.0f), 0x3f5cc0dcu},
      {"cos 1000.5", fast_cos(1000.5f), 0x3dc6fafau},
      {"sin 0", fast_sin(0.0f), 0xb596cbe4u},
      {"sin 0.3", fast_sin(0.3f), 0x3e974e53u},
      {"sin 1", fast_sin(1.0f), 0x3f576a9au},
      {"sin 2.5", fast_sin(2.5f), 0x3f19358du},
      {"sin -4", fast_sin(-4.0f), 0x3f41bdd9u},
      {"sin 100", fast_sin(100.0f), 0xbf01a1a3u},
      {"asin 0", fast_asin(0.0f), 0x0u},
      {"asin 0.25", fast_asin(0.25f), 0x3e815f5eu},
      {"asin 0.49", fast_asin(0.49f), 0x3f031885u},
      {"asin 0.5", fast_asin(0.5f), 0x3f060a8cu},  // second polynomial
      {"asin 0.75", fast_asin(0.75f), 0x3f591a1cu},
      {"asin 0.999", fast_asin(0.999f), 0x3fc3564du},
      {"asin 1", fast_asin(1.0f), 0x3fc90fd8u},
      {"asin -0.3", fast_asin(-0.3f), 0xbe9c00dcu},
      {"asin -1", fast_asin(-1.0f), 0xbfc90fd8u},  // -1.570796012878418, s = 0
      {"atan2 1 -1", fast_atan2(1.0f, -1.0f), 0x4016cc12u},
      {"atan2 1 2", fast_atan2(1.0f, 2.0f), 0x3eed6440u},
      {"atan2 -3 1", fast_atan2(-3.0f, 1.0f), 0xbf9fe0acu},
      {"atan2 0.5 -0.25", fast_atan2(0.5f, -0.25f), 0x40023476u},
      {"atan2 -2 -2", fast_atan2(-2.0f, -2.0f), 0xc016cc12u},
      {"atan2 0 5", fast_atan2(0.0f, 5.0f), 0x0u},
  };
  for (const pinned& c : cases) EXPECT_EQ(bits(c.value), c.expected) << c.what << " = " << c.value;
}

// The sweep from -20 to 20 covers more than six turns, so the reduction to a single turn is tested
// on both sides of 0.
TEST(FastMath, CloseToTheCLibrary) {
  for (float x = -20.0f; x <= 20.0f; x += 0.173f) {
    EXPECT_NEAR(fast_cos(x), std::cos(x), 2e-5) << x;
    EXPECT_NEAR(fast_sin(x), std::sin(x), 2e-5) << x;
  }
  for (float x = -20.0f; x <= 20.0f; x += 0.173f) {
    // 9 is no possible sine or cosine, so an output left unwritten fails the comparison.
    float s = 9.0f, c = 9.0f;
    // sine_pair gets a wider tolerance than the single functions: it works with its own shorter
    // constants, 4.712389 and 0.159155.
    sine_pair(x, &s, &c);
    EXPECT_NEAR(s, std::sin(x), 5e-5) << x;
    EXPECT_NEAR(c, std::cos(x), 5e-5) << x;
  }
  for (float x = -1.0f; x <= 1.0f; x += 0.01f) EXPECT_NEAR(fast_asin(x), std::asin(x), 5e-5) << x;
  // Starts at 0 because fast_acos_positive has no sign step and is meant for [0, 1] only.
  for (float x = 0.0f; x <= 1.0f; x += 0.01f) EXPECT_NEAR(fast_acos_positive(x), std::acos(x), 5e-5) << x;
  // Points on a circle of radius 2, so the division by the length matters. The angles stop short
  // of pi and -pi, where a rounding error in y could flip the sign of the whole answer.
  for (float a = -3.1f; a < 3.1f; a += 0.05f) {
    float y = 2.0f * std::sin(a), x = 2.0f * std::cos(a);
    EXPECT_NEAR(fast_atan2(y, x), std::atan2(y, x), 5e-5) << a;
  }
}

TEST(FastMath, EdgeCases) {
  EXPECT_EQ(fast_atan2(0.0f, 0.0f), 0.0f);
  // Negative zeros also add up to 0 and take the early return; past it, 0 times 1 / sqrt(0) would
  // be NaN.
  EXPECT_EQ(fast_atan2(-0.0f, -0.0f), 0.0f);
  EXPECT_NEAR(fast_atan2(1.0f, -1.0f), 2.356f, 1e-3);
  // At 1 the square root is 0 and only the polynomial's constant is left. It is slightly less than
  // half_pi, so the answer is about 3.6e-7 rather than 0.
  EXPECT_EQ(fast_acos_positive(1.0f), 1.5707963705062866f - 1.570796012878418f);
  // The unsigned polynomial takes negative arguments on its first branch.
  EXPECT_EQ(fast_asin_poly(-0.25f), -fast_asin_poly(0.25f));
}

// Every negative x takes the small-x series, however far from 0: at -0.9
// the series gives -1.09161 (the arc sine is -1.11977, and the large-x form
// would give about -0.908); at -2 the series runs on to -12.6429. From 0.5
// on, the form in sqrt(|(1 - x) / 2|) holds.
TEST(FastMath, ArcSinePolynomialTakesTheSeriesForEveryNegativeArgument) {
  // 0.5 is the first argument of the square-root form: s = sqrt(0.25) = 0.5, and 1.570796 - 1 -
  // 0.041667 - 0.004688 - 0.000843 gives 0.523598, close to pi / 6.
  const struct {
    float x;
    float expected;
    float tolerance;
  } cases[] = {{-0.9f, -1.0916058f, 2e-6f}, {-2.0f, -12.642927f, 2e-5f}, {-0.49f, -0.5122f, 1e-3f},
               {0.75f, 0.8480546f, 2e-6f}, {0.5f, 0.5235988f, 5e-5f}};
  for (const auto& c : cases) EXPECT_NEAR(fast_asin_poly(c.x), c.expected, c.tolerance) << c.x;
}

// Unit-vector dot products land a hair outside [-1, 1]; without the clamp
// the polynomial's sqrt(|1 - x| / 2) would fold them back from the end of
// the range (1.0001 gave about 1.5566 instead of pi / 2).
TEST(FastMath, ArcSineAndCosineClampTheirArgument) {
  const struct {
    float outside;
    float edge;
  } cases[] = {{1.0001f, 1.0f}, {1.5f, 1.0f}, {1e30f, 1.0f}, {-1.0001f, -1.0f}, {-7.0f, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outside);
    // Compared by bits, since a clamped argument must follow the very same steps as the edge
    // itself.
    EXPECT_EQ(bits(fast_asin(c.outside)), bits(fast_asin(c.edge)));
    EXPECT_EQ(bits(fast_acos(c.outside)), bits(fast_acos(c.edge)));
  }
  EXPECT_EQ(fast_acos(1.0f), half_pi - 1.570796012878418f);
  EXPECT_EQ(fast_acos(-1.0f), half_pi + 1.570796012878418f);
  // Both clamp comparisons are false for NaN, so it reaches the polynomial and comes out as NaN.
  EXPECT_TRUE(std::isnan(fast_asin(std::nanf(""))));
  EXPECT_TRUE(std::isnan(fast_acos(std::nanf(""))));
}

TEST(FastMath, Scalars) {
  EXPECT_EQ(reciprocal_or_zero(0.0f), 0.0f);
  // -0 compares equal to 0, so it gives 0 instead of negative infinity.
  EXPECT_EQ(reciprocal_or_zero(-0.0f), 0.0f);
  EXPECT_EQ(reciprocal_or_zero(4.0f), 0.25f);
  EXPECT_EQ(float_max(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(float_max(3.0f, 2.0f), 3.0f);
  // A comparison with NaN is false, so the second argument is returned: a NaN in first place is
  // dropped, one in second place comes through.
  EXPECT_EQ(float_max(NAN, 2.0f), 2.0f);
  EXPECT_TRUE(std::isnan(float_max(2.0f, NAN)));
  // As a signed word b would be -1 and sort below a; the order must be unsigned.
  uint32_t a = 1, b = 0xFFFFFFFFu;
  EXPECT_TRUE(u32_less(&a, &b));
  EXPECT_FALSE(u32_less(&b, &a));
  EXPECT_FALSE(u32_less(&a, &a));
}

TEST(FastMath, WrapAngle) {
  // Negative angles count back from the full turn: -1 gives 2 pi - 1, and -7 first loses a turn to
  // leave 0.7168, then gives about 5.5664.
  EXPECT_EQ(wrap_angle_2pi(-1.0f), 6.2831854820251465f - 1.0f);
  EXPECT_EQ(wrap_angle_2pi(1.0f), 1.0f);
  EXPECT_EQ(wrap_angle_2pi(0.0f), 0.0f);
  EXPECT_NEAR(wrap_angle_2pi(7.0f), 7.0f - 6.2831854820251465f, 1e-6);
  EXPECT_NEAR(wrap_angle_2pi(-7.0f), 2.0f * 6.2831854820251465f - 7.0f, 1e-6);
  EXPECT_TRUE(std::isnan(wrap_angle_2pi(NAN)));
}

TEST(FastMath, BitCount) {
  const struct {
    uint32_t word;
    uint32_t count;
  } cases[] = {{0, 0}, {1, 1}, {0xFFFFFFFFu, 32}, {0x80000000u, 1}, {0x7FFFFFFFu, 31},
               {0xAAAAAAAAu, 16}, {0x12345678u, 13}, {0xF0F00F0Fu, 16}};
  for (const auto& c : cases) EXPECT_EQ(bit_count(c.word), c.count) << std::hex << c.word;
  // A fixed start and wrapping unsigned arithmetic give the same thousand words on every run,
  // checked against the compiler's own count.
  uint32_t x = 1;
  for (int i = 0; i < 1000; ++i, x = x * 2654435761u + 12345u)
    EXPECT_EQ(bit_count(x), static_cast<uint32_t>(__builtin_popcount(x))) << std::hex << x;
}

}  // namespace

namespace {

TEST(FloorFloat, LargestWholeNumberNotAbove) {
  // -2.5 and -1e-7 separate the floor from truncation, which would give -2 and 0. 16777216 is
  // 2^24, from where on every float is already whole.
  const float rows[][2] = {{2.5f, 2.0f}, {-2.5f, -3.0f}, {-0.0f, -0.0f}, {3.0f, 3.0f}, {-1e-7f, -1.0f},
                           {16777216.0f, 16777216.0f}};
  for (const auto& r : rows) EXPECT_EQ(floor_float(r[0]), r[1]) << r[0];
}

}  // namespace
