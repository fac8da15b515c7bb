/*
 * Scales and truncates each channel, leaving the 0..255 clamp to color32's constructor: 0.5 gives
 * 127.
 */
#include "core/math/records/color32.h"

#include "core/math/scalar/saturating_trunc.h"

color32 color32_from_floats(const float rgba[4]) {
  return color32(saturating_trunc(rgba[0] * 255.0f), saturating_trunc(rgba[1] * 255.0f),
                 saturating_trunc(rgba[2] * 255.0f), saturating_trunc(rgba[3] * 255.0f));
}
