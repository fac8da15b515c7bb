/*
 * Runs tables of values at, just inside and far past the integer limits through each conversion,
 * with infinities and NaN. The saturating ones must stop at the nearest end and turn NaN into 0,
 * while the x86-like one gives the lowest integer for all of these.
 */
#include "core/math/scalar/saturating_trunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SaturatingTrunc, TruncatesTowardZeroAndHoldsTheEnds) {
  constexpr int32_t lo = std::numeric_limits<int32_t>::min();
  constexpr int32_t hi = std::numeric_limits<int32_t>::max();
  // INT32_MAX has no exact float: it rounds up to 2147483648, so that value is already past the
  // range and must give the largest integer.
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {2.9f, 2},      {-2.9f, -2},  {0.0f, 0},      {-2.201e32f, lo},
      {3.0e9f, hi},   {2147483648.0f, hi},          {-2147483648.0f, lo},
      {INFINITY, hi}, {-INFINITY, lo},              {std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_trunc(c.in), c.out) << c.in;
}

TEST(SaturatingTrunc, DoublesFromFilesHoldTheEndsToo) {
  constexpr int32_t lo = std::numeric_limits<int32_t>::min();
  constexpr int32_t hi = std::numeric_limits<int32_t>::max();
  // Doubles hold both ends exactly, so fractions next to them count: 2147483646.9 still truncates
  // to 2147483646, while 2147483647.9 stops at the end.
  const struct {
    double in;
    int32_t out;
  } cases[] = {
      {1280.75, 1280},       {-7.5, -7},          {99999999999.0, hi}, {-99999999999.0, lo},
      {2147483647.0, hi},    {2147483647.9, hi},  {2147483646.9, 2147483646},
      {-2147483648.0, lo},   {-2147483648.9, lo}, {-2147483647.9, -2147483647},
      {INFINITY, hi},        {-INFINITY, lo},     {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_trunc(c.in), c.out) << c.in;
}

TEST(TruncateLikeX86, OutOfRangeAndNanGiveTheIndefiniteInteger) {
  constexpr int32_t indefinite = std::numeric_limits<int32_t>::min();
  // 2147483520 is the largest float below 2^31 and converts normally. -2147483648 is in range too;
  // its true result merely equals the indefinite integer.
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {2.9f, 2},           {-2.9f, -2},          {-2.0f, -2},        {0.0f, 0},
      {2147483520.0f, 2147483520},               {-2147483648.0f, indefinite},
      {2147483648.0f, indefinite},               {3.0e9f, indefinite}, {-3.0e9f, indefinite},
      {INFINITY, indefinite}, {-INFINITY, indefinite}, {std::nanf(""), indefinite},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_like_x86(c.in), c.out) << c.in;
}

TEST(SaturatingTruncUnsigned, TruncatesTowardZeroAndHoldsTheEnds) {
  constexpr uint32_t hi = std::numeric_limits<uint32_t>::max();
  // 4294967040 is the largest float below 2^32 and must come through unchanged; 2147483648 shows
  // that the upper half of the unsigned range is not cut at the signed limit.
  const struct {
    float in;
    uint32_t out;
  } cases[] = {
      {2.9f, 2u},          {0.0f, 0u},            {-0.9f, 0u},         {-2.9f, 0u},
      {-3.0e9f, 0u},       {-INFINITY, 0u},       {std::nanf(""), 0u}, {2147483648.0f, 2147483648u},
      {4294967040.0f, 4294967040u},               {4294967296.0f, hi}, {1.0e20f, hi},
      {INFINITY, hi},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_trunc_unsigned(c.in), c.out) << c.in;
}
