// 32-bit colour in the Direct3D byte order: b, g, r, a.
#pragma once

#include <cstdint>

struct color32 {
  uint8_t b, g, r, a;

  color32() = default;
  // Each channel clamped to 0..255.
  color32(int red, int green, int blue, int alpha)
      : b(clamp_channel(blue)), g(clamp_channel(green)), r(clamp_channel(red)), a(clamp_channel(alpha)) {}

  // Alpha clamped to 0..255.
  void set_alpha(int32_t alpha) { a = clamp_channel(alpha); }

 private:
  static uint8_t clamp_channel(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
};

static_assert(sizeof(color32) == 4);

// Four floats r, g, b, a meant to lie in 0..1: each × 255 truncated toward
// zero, then clamped to 0..255 (a value far outside, or NaN, clamps too).
color32 color32_from_floats(const float rgba[4]);
