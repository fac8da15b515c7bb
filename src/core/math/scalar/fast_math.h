// Scalar helpers of the game logic, among them the fast polynomial arc sine,
// arc tangent and cosine that stand in for the C library's. Their results
// are part of the game's behaviour: every step is a 32-bit float operation.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr float half_pi = 1.5707963705062866f;
inline constexpr float pi = 3.1415927410125732f;
inline constexpr float three_half_pi = 4.712388038635254f;
inline constexpr float two_pi = 6.2831854820251465f;
inline constexpr float inverse_two_pi = 0.15915494f;

// The arc-sine polynomial without a sign step: below 0.5 (negative values
// included) an odd polynomial in x, from 0.5 on one in sqrt(|(1 - x) / 2|).
inline float fast_asin_poly(float x);
// fast_asin_poly of |x| with the sign of x, x first clamped to [-1, 1]:
// rounding puts dot products of unit vectors a hair outside, where the
// polynomial's square root of |1 - x| would fold back to a wrong angle.
inline float fast_asin(float x);
// half_pi - fast_asin(x): arc cosine in [0, pi], clamped like fast_asin.
inline float fast_acos(float x);
// half_pi - fast_asin_poly(x), for x in [0, 1].
float fast_acos_positive(float x);
// Angle of (x, y) in (-pi, pi]; 0 for (0, 0).
float fast_atan2(float y, float x);

float fast_cos(float x);
// cos(x + 3 pi / 2), which is sin(x).
float fast_sin(float x);
// The sine and the cosine of the angle from one four-lane cosine.
void sine_pair(float angle, float* sine, float* cosine);

// 0 for 0, else 1 / x.
float reciprocal_or_zero(float x);
// a when a > b, else b (so a NaN first argument gives b).
float float_max(float a, float b);
bool u32_less(const uint32_t* a, const uint32_t* b);
// Into [0, 2 pi) by fmod, negative angles counted back from 2 pi.
float wrap_angle_2pi(float x);
// The largest whole number not above x, as a float.
float floor_float(float x);
// Number of set bits.
uint32_t bit_count(uint32_t x);

// The arc sine and cosine are called in every frame of several states, from
// many translation units: they are defined here so that they inline.
inline float fast_asin_poly(float x) {
  if (x < 0.5f) {
    float x2 = x * x;
    float x3 = x2 * x;
    float x5 = x3 * x2;
    float x7 = x5 * x2;
    float sum = x7 * 0.0539812408387661f;
    sum = sum + x5 * 0.07500000298023224f;
    sum = sum + x3 * 0.16666670143604279f;
    return sum + x;
  }
  float half = (1.0f - x) * 0.5f;
  float s = std::sqrt(std::fabs(half));
  float s2 = s * s;
  float s3 = s2 * s;
  float s5 = s3 * s2;
  float s7 = s5 * s2;
  float sum = s7 * -0.10796249657869339f;
  sum = sum - s5 * 0.15000000596046448f;
  sum = sum - s3 * 0.3333333134651184f;
  sum = sum - s * 2.0f;
  return sum + 1.570796012878418f;
}

inline float fast_asin(float x) {
  // Written as comparisons so a NaN passes through unchanged.
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  float angle = fast_asin_poly(std::fabs(x));
  return x < 0.0f ? -angle : angle;
}

inline float fast_acos(float x) { return half_pi - fast_asin(x); }
