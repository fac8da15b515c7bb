/*
 * Samples curves of equally spaced keys at a phase. A sampler scales the phase to key units, by n
 * when the keys form a ring and by n - 1 when they have two ends, splits that into a whole index
 * and a fraction, and blends the two or four keys around it channel by channel. The typed
 * functions view their keys as a flat run of floats with a width, so floats and vectors share the
 * same loops. Nothing is kept between calls.
 */
#include "render/materials/key_curves.h"

#include <cmath>

namespace {

float round32(double v) { return static_cast<float>(v); }

// Phases from evaluation are finite; one that is not (a NaN time, an
// overflowed rate) reads as the start of the curve rather than as garbage
// indices.
float finite_or_zero(float t) { return std::isfinite(t) ? t : 0.0f; }

// The key index k taken into [0, n).
int64_t wrap(int64_t k, int32_t n) { return ((k % n) + n) % n; }

// An index trunc'ed or floor'ed from x, clamped into [0, n - 1] (x may be
// far outside after a large t).
int32_t clamp_index(double whole, int32_t n) {
  // Written as a negated test so that a NaN also lands on 0. Both bounds are checked in double,
  // before the cast, because casting a double outside int32_t's range is undefined. With n = 4, -2
  // gives 0 and 7 gives 3.
  if (!(whole > 0.0)) return 0;
  if (whole >= n - 1) return n - 1;
  return static_cast<int32_t>(whole);
}

// The material animation's loop over `width` floats per key.
void material_loop(float* out, const float* keys, int32_t n, int width, float phase) {
  if (n < 1 || keys == nullptr) return;
  const float x = round32(static_cast<double>(n) * finite_or_zero(phase));
  const double i = cowbell_floor(x);
  const float f = round32(x - i);
  const int64_t base = static_cast<int64_t>(i);
  const float* p[4];
  // With n = 4 and phase 0.9, x is 3.6, so base is 3, f is 0.6 and the keys used are 2, 3, 0 and
  // 1.
  for (int k = 0; k < 4; ++k) p[k] = keys + wrap(base - 1 + k, n) * width;
  for (int c = 0; c < width; ++c) out[c] = cubic_interpolate(p[0][c], p[1][c], p[2][c], p[3][c], f);
}

void material_linear_clamp(float* out, const float* keys, int32_t n, int width, float t) {
  if (n < 1 || keys == nullptr) return;
  // n keys span n - 1 segments, so t = 1 lands on the last key. With n = 3 and t = 0.75, x is 1.5
  // and keys 1 and 2 count half each.
  const float x = static_cast<float>(n - 1) * finite_or_zero(t);
  const double whole = std::trunc(static_cast<double>(x));
  const int32_t i0 = clamp_index(whole, n), i1 = clamp_index(whole + 1.0, n);
  const float f = round32(x - whole);
  for (int c = 0; c < width; ++c) out[c] = keys[i0 * width + c] * (1.0f - f) + keys[i1 * width + c] * f;
}

// A point of an open curve: past either end it continues along the end
// segment; `past_end` gives the multiplier beyond the last key.
template <class PastEnd>
float open_point(const float* keys, int32_t n, int width, int64_t j, int c, PastEnd past_end) {
  // Both ends read a second key, so n must be at least 2; the two callers deal with one and two
  // keys before they get here. With first keys 1 and 3, j = -1 gives 1 + (1 - 3) = -1.
  if (j < 0) {
    const float k0 = keys[c], k1 = keys[width + c];
    return k0 + (k0 - k1) * static_cast<float>(-j);
  }
  // The multiplier may be negative. With last keys 2 and 3 and j = n, the -1 from cubic_clamp
  // turns back to 2, while the 1 from open goes on to 4.
  if (j > n - 1) {
    const float last = keys[(n - 1) * width + c], before = keys[(n - 2) * width + c];
    return last + (last - before) * static_cast<float>(past_end(j));
  }
  return keys[j * width + c];
}

void vec3_out(vector4& out, const float* v) { out = vector4(v[0], v[1], v[2], 0.0f); }

// A closed curve through the keys as a ring: keys (i - 1) .. (i + 2) about
// i = floor(n t), wrapped, through the given cubic (the light samplers' and
// the flickers' differ only in how they sum it).
void ring_cubic(float* out, const float* keys, int32_t n, int width, float t,
                float (*cubic)(float, float, float, float, float)) {
  if (n < 1 || keys == nullptr) return;
  const float x = static_cast<float>(n) * finite_or_zero(t);
  const double whole = std::floor(static_cast<double>(x));
  const float f = round32(x - whole);
  // int64_t ends near 9.22e18 and a cast past it is undefined, so a larger whole takes index 0
  // instead.
  const int64_t i = std::fabs(whole) < 9.0e18 ? static_cast<int64_t>(whole) : 0;
  const float* p[4];
  for (int k = 0; k < 4; ++k) p[k] = keys + wrap(i - 1 + k, n) * width;
  for (int c = 0; c < width; ++c) out[c] = cubic(p[0][c], p[1][c], p[2][c], p[3][c], f);
}

}  // namespace

double cowbell_floor(float x) {
  const double d = x;
  // Doubles between 2^52 and 2^53 are spaced one apart, so the sum has no room for a fraction and
  // rounds to a whole number. The sign of d keeps a negative sum in that range too.
  const double shift = std::copysign(4503599627370496.0, d);  // 2^52
  // The brackets matter: under math options that let the compiler regroup sums, the shift would
  // cancel and r would be d.
  double r = (d + shift) - shift;
  if (std::fabs(d) >= 4503599627370496.0) r = d;  // already whole
  // Rounding to nearest may land above d: 0.75 becomes 1 and steps down to 0, and -0.5 becomes -0
  // and steps down to -1.
  if (r > d) r -= 1.0;
  return r;
}

float cubic_interpolate(float y0, float y1, float y2, float y3, float t) {
  // For 0, 1, 2, 3 this gives a0 = 3 - 2 - 0 + 1 = 2, then a1 = -3 and a2 = 2; at t = 0.5 the sum
  // is 0.25 - 0.75 + 1 + 1 = 1.5.
  const float a0 = round32(static_cast<double>(round32(static_cast<double>(round32(static_cast<double>(y3) - y2)) - y0)) + y1);
  const float a1 = round32(static_cast<double>(round32(static_cast<double>(y0) - y1)) - a0);
  const float a2 = round32(static_cast<double>(y2) - y0);
  const float t2 = round32(static_cast<double>(t) * t);
  const float cubic = round32(static_cast<double>(round32(static_cast<double>(a0) * t)) * t2);
  const float square = round32(static_cast<double>(a1) * t2);
  float sum = round32(static_cast<double>(cubic) + square);
  sum = round32(static_cast<double>(sum) + round32(static_cast<double>(a2) * t));
  return round32(static_cast<double>(sum) + y1);
}

void cubic_interpolate4(vector4& out, const vector4& y0, const vector4& y1, const vector4& y2, const vector4& y3,
                        float t) {
  out = vector4(cubic_interpolate(y0.x, y1.x, y2.x, y3.x, t), cubic_interpolate(y0.y, y1.y, y2.y, y3.y, t),
                cubic_interpolate(y0.z, y1.z, y2.z, y3.z, t), cubic_interpolate(y0.w, y1.w, y2.w, y3.w, t));
}

void cubic_loop_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float phase) {
  material_loop(&out, keys.data, n, 1, phase);
}

void cubic_loop_sample_vector(vector4& out, const vector3d* keys, int32_t n, float phase) {
  // material_loop has the same check, but without this one v would stay unset and vec3_out would
  // write it over the caller's default.
  if (n < 1 || keys == nullptr) return;
  float v[3];
  material_loop(v, &keys[0].x, n, 3, phase);
  vec3_out(out, v);
}

void cubic_loop_sample_vector(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float phase) {
  cubic_loop_sample_vector(out, keys.data, n, phase);
}

void linear_clamp_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t) {
  material_linear_clamp(&out, keys.data, n, 1, t);
}

void linear_clamp_sample_vector(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t) {
  if (n < 1 || keys.data == nullptr) return;
  float v[3];
  material_linear_clamp(v, &keys.data[0].x, n, 3, t);
  vec3_out(out, v);
}

void cubic_interpolate_affine(matrix4x4& out, const matrix4x4& m0, const matrix4x4& m1, const matrix4x4& m2,
                              const matrix4x4& m3, float t) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = cubic_interpolate(m0.m[r][c], m1.m[r][c], m2.m[r][c], m3.m[r][c], t);
    // No element is read after it is written, so out may be one of the inputs.
    out.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
}

void lerp_affine(matrix4x4& out, const matrix4x4& m0, const matrix4x4& m1, float t) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = m0.m[r][c] * (1.0f - t) + m1.m[r][c] * t;
}

float key_cubic(float p0, float p1, float p2, float p3, float f) {
  const float a = p3 - p2 - p0 + p1;
  const float b = p0 - p1 - a;
  const float c = p2 - p0;
  const float f2 = f * f;
  // The cube f2 * f is formed first here, while flicker_cubic groups (a0 * f) * f2; regrouping
  // either can change its last bits.
  return a * (f2 * f) + b * f2 + c * f + p1;
}

namespace key_curves_detail {

void linear_loop(float* out, const float* keys, int32_t n, int width, float t) {
  if (n < 1 || keys == nullptr) return;
  const float x = static_cast<float>(n) * finite_or_zero(t);
  const double whole = std::trunc(static_cast<double>(x));
  const float f = round32(x - whole);
  const int64_t i = std::fabs(whole) < 9.0e18 ? static_cast<int64_t>(whole) : 0;
  const float* k0 = keys + wrap(i, n) * width;
  // Wrapped on its own, which joins the last key to the first: with n = 2 and t = 0.75, x is 1.5
  // and keys 1 and 0 count half each.
  const float* k1 = keys + wrap(i + 1, n) * width;
  for (int c = 0; c < width; ++c) out[c] = (1.0f - f) * k0[c] + f * k1[c];
}

void linear_clamp(float* out, const float* keys, int32_t n, int width, float t) {
  if (n < 1 || keys == nullptr) return;
  const float x = static_cast<float>(n - 1) * finite_or_zero(t);
  const double whole = std::trunc(static_cast<double>(x));
  const int32_t i0 = clamp_index(whole, n), i1 = clamp_index(whole + 1.0, n);
  const float f = round32(x - whole);
  for (int c = 0; c < width; ++c) out[c] = (1.0f - f) * keys[i0 * width + c] + f * keys[i1 * width + c];
}

void cubic_loop(float* out, const float* keys, int32_t n, int width, float t) {
  ring_cubic(out, keys, n, width, t, key_cubic);
}

void cubic_clamp(float* out, const float* keys, int32_t n, int width, float t) {
  if (n < 1 || keys == nullptr) return;
  if (n == 1) {
    for (int c = 0; c < width; ++c) out[c] = keys[c];
    return;
  }
  if (n == 2) {
    linear_clamp(out, keys, n, width, t);
    return;
  }
  // A NaN fails this test and becomes 0, and plus infinity is cut to 1 on the next line, so x
  // stays within [0, n - 1] and the cast to an index is in range.
  float held = t > 0.0f ? t : 0.0f;
  if (held >= 1.0f) held = 1.0f;
  const float x = static_cast<float>(n - 1) * held;
  const double whole = std::floor(static_cast<double>(x));
  const float f = round32(x - whole);
  const int64_t i = static_cast<int64_t>(whole);
  // One past the end continues by (j - n - 1) end segments: the point just
  // past the last key lands on the key before it.
  const auto past_end = [n](int64_t j) { return j - n - 1; };
  for (int c = 0; c < width; ++c) {
    float p[4];
    // Keys 0, 1, 2, 3 at t = 0.9 give x = 2.7, so the points are 1, 2, 3 and, past the end, 2;
    // then a = 0, b = -1, c = 2 and the result is -0.49 + 1.4 + 2 = 2.91. At t = 1, f is 0 and the
    // points past the end carry no weight.
    for (int k = 0; k < 4; ++k) p[k] = open_point(keys, n, width, i - 1 + k, c, past_end);
    out[c] = key_cubic(p[0], p[1], p[2], p[3], f);
  }
}

}  // namespace key_curves_detail

void cubic_loop_sample_float_array(float& out, const float* const* keys, int32_t n, float t) {
  // keys is dereferenced before n is looked at, so it must point to an element pointer even when n
  // is 0; that pointer itself may be null.
  material_loop(&out, *keys, n, 1, t);
}

void cubic_loop_sample_vector_array(vector4& out, const vector3d* const* keys, int32_t n, float t) {
  cubic_loop_sample_vector(out, *keys, n, t);
}

float flicker_cubic(float p0, float p1, float p2, float p3, float f) {
  const float a0 = p3 - p2 - p0 + p1;
  const float a1 = p0 - p1 - a0;
  const float a2 = p2 - p0;
  const float f2 = f * f;
  return p1 + a2 * f + a1 * f2 + a0 * f * f2;
}

namespace {

void cyclic(float* out, const float* keys, int32_t n, int width, float t) {
  ring_cubic(out, keys, n, width, t, flicker_cubic);
}

void open(float* out, const float* keys, int32_t n, int width, float t) {
  if (n < 1 || keys == nullptr) return;
  t = finite_or_zero(t);
  if (n == 1) {
    for (int c = 0; c < width; ++c) out[c] = keys[c];
    return;
  }
  if (n == 2) {
    // With two keys n - 1 is 1, so t is already in key units. From t = 1 on, i and j are both 1
    // and the second key holds.
    const double whole = std::trunc(static_cast<double>(t));
    const int32_t i = clamp_index(whole, 2), j = clamp_index(static_cast<double>(i) + 1.0, 2);
    const float f = t - static_cast<float>(i);
    for (int c = 0; c < width; ++c) out[c] = keys[i * width + c] * (1.0f - f) + keys[j * width + c] * f;
    return;
  }
  const float held = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float x = static_cast<float>(n - 1) * held;
  const double whole = std::floor(static_cast<double>(x));
  const float f = round32(x - whole);
  const int64_t i = static_cast<int64_t>(whole);
  // Past the end the curve goes on by (j - (n - 1)) end segments.
  const auto past_end = [n](int64_t j) { return j - (n - 1); };
  for (int c = 0; c < width; ++c) {
    float p[4];
    // The keys traced in cubic_clamp, again at t = 0.9, have 4 as their fourth point here: a0 = 2,
    // a1 = -3, a2 = 2 and the result is 2 + 1.4 - 1.47 + 0.686 = 2.616.
    for (int k = 0; k < 4; ++k) p[k] = open_point(keys, n, width, i - 1 + k, c, past_end);
    out[c] = flicker_cubic(p[0], p[1], p[2], p[3], f);
  }
}

}  // namespace

void cyclic_curve_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t) {
  cyclic(&out, keys.data, n, 1, t);
}

void cyclic_curve_sample_vec3(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t) {
  if (n < 1 || keys.data == nullptr) return;
  float v[3];
  cyclic(v, &keys.data[0].x, n, 3, t);
  vec3_out(out, v);
}

void open_curve_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t) {
  open(&out, keys.data, n, 1, t);
}

void open_curve_sample_vec3(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t) {
  if (n < 1 || keys.data == nullptr) return;
  float v[3];
  open(v, &keys.data[0].x, n, 3, t);
  vec3_out(out, v);
}
