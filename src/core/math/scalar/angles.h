// Degrees and radians. Angles read from data and tunables come in degrees;
// the game logic turns them with these floats, and its results depend on
// each bit of them.
#pragma once

#include "core/math/scalar/fast_math.h"

// The float nearest pi / 180 (and pi / 180 worked in floats).
inline constexpr float radians_per_degree = 0.017453292f;
// The float nearest 180 / pi.
inline constexpr float degrees_per_radian = 57.29578f;
// 180 divided by the float pi, worked in floats: one step below
// degrees_per_radian. The hero's moves and the player interface turn their
// radians into degrees with this one.
inline constexpr float degrees_per_float_pi_radian = 57.2957763671875f;
// The same quotient worked in doubles (57.29577791868205), for the
// conversions that widen a float angle before they turn it.
inline constexpr double degrees_per_float_pi_radian_double = 180.0 / static_cast<double>(pi);

static_assert(radians_per_degree == pi / 180.0f);
static_assert(degrees_per_float_pi_radian == 180.0f / pi);
static_assert(degrees_per_radian != degrees_per_float_pi_radian);
static_assert(degrees_per_float_pi_radian_double == 57.29577791868205);
