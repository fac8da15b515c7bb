// Key curves of material and light animation: equally spaced keys over one
// phase, without times of their own. Loop samplers treat the keys as a ring
// (the last key runs back into the first); clamped and open samplers run
// from the first key to the last and hold the ends. A sampler writes its
// output only when it has keys, so callers pre-load their default.
//
// Three cubic forms live here, each as its data was tuned: the material
// animation's (double arithmetic, every step rounded to f32), the light
// samplers' (plain f32), and the light flickers' (f32, summed from the
// constant term up). They agree to a few ulps and are kept apart because
// stored values were compared against each.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "resources/mash/mash_vector.h"

// ---- the material animation's cubic and its samplers ----------------------

// floor(x) by rounding to the nearest integer in double (adding and taking
// away 2^52 with the sign of x) and stepping down when that overshot.
double cowbell_floor(float x);
// a0 = y3 - y2 - y0 + y1, a1 = y0 - y1 - a0, a2 = y2 - y0, a3 = y1;
// ((a0 t) t^2 + a1 t^2) + a2 t + a3, in double with each step rounded to f32.
float cubic_interpolate(float y0, float y1, float y2, float y3, float t);
void cubic_interpolate4(vector4& out, const vector4& y0, const vector4& y1, const vector4& y2, const vector4& y3,
                        float t);

// Loop samplers over n keys: keys (i - 1) .. (i + 2) about i = floor(n t),
// each index taken into [0, n). A phase that is not finite counts as 0.
void cubic_loop_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float phase);
void cubic_loop_sample_vector(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float phase);
void cubic_loop_sample_vector(vector4& out, const vector3d* keys, int32_t n, float phase);
// Clamped linear samplers: between keys trunc((n - 1) t) and the next, both
// clamped into [0, n - 1].
void linear_clamp_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t);
void linear_clamp_sample_vector(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t);

// Whole matrices, first three columns (the fourth is forced to (0, 0, 0, 1)
// before the cubic; lerp_affine leaves the fourth column of out as it was).
void cubic_interpolate_affine(matrix4x4& out, const matrix4x4& m0, const matrix4x4& m1, const matrix4x4& m2,
                              const matrix4x4& m3, float t);
void lerp_affine(matrix4x4& out, const matrix4x4& m0, const matrix4x4& m1, float t);

// ---- the light samplers ---------------------------------------------------

// a = P3 - P2 - P0 + P1; b = P0 - P1 - a; c = P2 - P0; a f^3 + b f^2 + c f + P1,
// in f32.
float key_cubic(float p0, float p1, float p2, float p3, float f);

struct key_color {
  float r, g, b, a;
};
struct key_pair {
  float x, y;
};
static_assert(sizeof(key_color) == 16 && sizeof(key_pair) == 8);

namespace key_curves_detail {
void linear_loop(float* out, const float* keys, int32_t n, int width, float t);
void linear_clamp(float* out, const float* keys, int32_t n, int width, float t);
void cubic_loop(float* out, const float* keys, int32_t n, int width, float t);
void cubic_clamp(float* out, const float* keys, int32_t n, int width, float t);
template <class T, int Width>
const float* floats(const T* keys) {
  static_assert(sizeof(T) == Width * sizeof(float) && std::is_trivially_copyable_v<T>);
  return reinterpret_cast<const float*>(keys);
}
template <class T, int Width>
float* floats(T& out) {
  static_assert(sizeof(T) == Width * sizeof(float) && std::is_trivially_copyable_v<T>);
  return reinterpret_cast<float*>(&out);
}
}  // namespace key_curves_detail

// Colour keys (four floats), over a key vector.
template <class T = key_color>
void linear_loop_sample_color(T& out, const mash_vector<T>& keys, int32_t n, float t) {
  using namespace key_curves_detail;
  linear_loop(floats<T, 4>(out), floats<T, 4>(keys.data), n, 4, t);
}
template <class T = key_color>
void linear_clamp_sample_color(T& out, const mash_vector<T>& keys, int32_t n, float t) {
  using namespace key_curves_detail;
  linear_clamp(floats<T, 4>(out), floats<T, 4>(keys.data), n, 4, t);
}
// Pair keys (two floats), over a key vector or a bare array (the address of
// its element pointer).
template <class T = key_pair>
void cubic_loop_sample_pair(T& out, const mash_vector<T>& keys, int32_t n, float t) {
  using namespace key_curves_detail;
  cubic_loop(floats<T, 2>(out), floats<T, 2>(keys.data), n, 2, t);
}
template <class T = key_pair>
void cubic_clamp_sample_pair(T& out, const mash_vector<T>& keys, int32_t n, float t) {
  using namespace key_curves_detail;
  cubic_clamp(floats<T, 2>(out), floats<T, 2>(keys.data), n, 2, t);
}
template <class T = key_pair>
void linear_clamp_sample_pair(T& out, const mash_vector<T>& keys, int32_t n, float t) {
  using namespace key_curves_detail;
  linear_clamp(floats<T, 2>(out), floats<T, 2>(keys.data), n, 2, t);
}
template <class T = key_pair>
void cubic_loop_sample_pair_array(T& out, const T* const* keys, int32_t n, float t) {
  using namespace key_curves_detail;
  cubic_loop(floats<T, 2>(out), floats<T, 2>(*keys), n, 2, t);
}
template <class T = key_pair>
void cubic_clamp_sample_pair_array(T& out, const T* const* keys, int32_t n, float t) {
  using namespace key_curves_detail;
  cubic_clamp(floats<T, 2>(out), floats<T, 2>(*keys), n, 2, t);
}
template <class T = key_pair>
void linear_clamp_sample_pair_array(T& out, const T* const* keys, int32_t n, float t) {
  using namespace key_curves_detail;
  linear_clamp(floats<T, 2>(out), floats<T, 2>(*keys), n, 2, t);
}
// Float and vector keys in bare arrays, through the material animation's
// cubic.
void cubic_loop_sample_float_array(float& out, const float* const* keys, int32_t n, float t);
void cubic_loop_sample_vector_array(vector4& out, const vector3d* const* keys, int32_t n, float t);

// ---- the light flickers' curves -------------------------------------------

// The same cubic as key_cubic, summed as p1 + a2 f + a1 f^2 + a0 f f^2.
float flicker_cubic(float p0, float p1, float p2, float p3, float f);
// Closed curves: keys (i - 1) .. (i + 2) about i = floor(n t), wrapped.
void cyclic_curve_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t);
void cyclic_curve_sample_vec3(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t);
// Open curves through every key: t clamped to [0, 1], points before the
// first and past the last key continued along the end segments; two keys
// interpolate linearly, one key holds.
void open_curve_sample_float(float& out, const mash_vector<float>& keys, int32_t n, float t);
void open_curve_sample_vec3(vector4& out, const mash_vector<vector3d>& keys, int32_t n, float t);
