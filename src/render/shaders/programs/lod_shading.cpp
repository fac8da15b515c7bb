#include "render/shaders/programs/lod_shading.h"

#include <cmath>

#include "render/shaders/programs/phat_shading.h"
#include "render/shaders/programs/shading_vectors.h"

using shading_vectors::finite;

vector4 road_lod_position(float x, float y, const vector4& t) {
  return {x * t.w + t.x, 14.5f, y * t.w + t.z, 1.0f};
}

vector4 road_lod_horizon_coordinates(const vector4& w) {
  return {0.000103f * w.x + 0.343264f, -0.000206f * w.z + 0.563229f, 0.0f, 0.0f};
}

float road_lod_alpha(float a0, const vector4& road_lod_alpha) {
  return finite(road_lod_alpha.x <= 0.5f ? a0 : road_lod_alpha.x);
}

float building_lod_height(float a1) { return 2.5f * a1 + 15.0f; }

float bush_sine(float phi) {
  constexpr float two_pi = 6.28318530718f, pi = 3.14159265359f;
  const float q = phi / two_pi + 0.25f;
  const float x = two_pi * (q - std::floor(q)) - pi;
  const float x2 = x * x;
  // cos(x) to x^10 in Horner form; with x = phi - pi / 2 (mod 2 pi) it is
  // sin(phi).
  const float c = 1.0f + x2 * (-1.0f / 2 + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800)))));
  return finite(c);
}

float bush_sway(float c, const vector4& movement, float time, float alpha) {
  const float phi = movement.x * c + 0.1f * time * alpha * movement.z;
  return finite(c + movement.y * bush_sine(phi));
}

vector4 puv_depth_colour(const vector4& clip) {
  const float d = finite(phat_divide(clip.z, clip.w));
  return {d, d, d, d};
}
