// The three-component arithmetic the native programs share: colours and
// directions as (x, y, z), with the programs' finite answers.
#pragma once

#include <cfloat>
#include <cmath>

#include "render/shaders/programs/phat_shading.h"

namespace shading_vectors {

struct f3 {
  float x, y, z;
};
inline f3 operator+(f3 a, f3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline f3 operator-(f3 a, f3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline f3 operator*(f3 a, f3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline f3 operator*(f3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline f3& operator+=(f3& a, f3 b) { return a = a + b; }
inline float dot(f3 a, f3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f3 rgb(const vector4& v) { return {v.x, v.y, v.z}; }
inline f3 unit(f3 v) {
  const vector4 n = phat_normalise({v.x, v.y, v.z, 0.0f});
  return {n.x, n.y, n.z};
}
// NaN leaves as 0, an infinity as the largest float of its sign.
inline float finite(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;
  return v;
}

}  // namespace shading_vectors
