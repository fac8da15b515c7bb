/*
 * Works the trigonometry from two kernels: the arc-sine polynomial for arc cosine and arc tangent,
 * and the four-lane cosine for sine and cosine.
 */
#include "core/math/scalar/fast_math.h"

#include <cmath>

#include "core/math/vector4.h"

float fast_acos_positive(float x) { return half_pi - fast_asin_poly(x); }

// The shorter side over the length goes to the polynomial, so its argument stays near 0.707 or
// below; the signs then choose the quadrant. For y = 1, x = -1: 0.785, then pi - 0.785 = 2.356.
float fast_atan2(float y, float x) {
  float ax = std::fabs(x);
  float ay = std::fabs(y);
  if (ax + ay == 0.0f) return 0.0f;
  float r2 = x * x + y * y;
  float r = 1.0f / std::sqrt(r2);
  float angle = ay > ax ? fast_acos_positive(ax * r) : fast_asin_poly(ay * r);
  if (x < 0.0f) angle = pi - angle;
  if (y < 0.0f) angle = -angle;
  return angle;
}

float fast_cos(float x) {
  return vector4_cos(vector4(x, x, x, x), vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi)).x;
}

float fast_sin(float x) {
  float shifted = x + three_half_pi;
  return vector4_cos(vector4(shifted, shifted, shifted, shifted),
                     vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi))
      .x;
}

void sine_pair(float angle, float* sine, float* cosine) {
  const float turn = 0.159155f;
  const vector4 c = vector4_cos(vector4(angle + 4.712389f, angle, angle, angle), vector4(turn, turn, turn, turn));
  *sine = c.x;
  *cosine = c.y;
}

float reciprocal_or_zero(float x) { return x == 0.0f ? 0.0f : 1.0f / x; }

float float_max(float a, float b) {
  return static_cast<double>(a) > static_cast<double>(b) ? a : b;
}

bool u32_less(const uint32_t* a, const uint32_t* b) { return *a < *b; }

float wrap_angle_2pi(float x) {
  if (x >= 0.0f) return std::fmod(x, two_pi);
  return two_pi - std::fmod(-x, two_pi);
}

// Each three-bit group becomes its own count (7 - 3 - 1 = 3), then neighbours merge into six-bit
// digits. As 64 mod 63 is 1, the remainder sums the digits; 32 at most, it cannot wrap.
uint32_t bit_count(uint32_t x) {
  uint32_t v = x - ((x >> 1) & 0x5B6DB6DBu) - ((x >> 2) & 0x09249249u);
  return (((v >> 3) + v) & 0xC71C71C7u) % 63;
}

float floor_float(float x) { return std::floor(x); }
