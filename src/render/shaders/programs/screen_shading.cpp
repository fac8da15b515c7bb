/*
 * Computes one pixel of a copy, a 13-tap blur or a tinted grey ramp from stage 0 of the reader.
 * Each result passes through finite4 on its way out.
 */
#include "render/shaders/programs/screen_shading.h"

#include "render/shaders/programs/shading_vectors.h"

namespace {
using shading_vectors::finite;
vector4 finite4(const vector4& c) { return {finite(c.x), finite(c.y), finite(c.z), finite(c.w)}; }
}  // namespace

vector4 screen_copy(const phat_texture_reader& textures, float u, float v) { return finite4(textures.sample(0, u, v)); }

vector4 screen_blur13(const vector4 (&kernel)[13], const vector4 (&weights)[13], const vector4& brightness,
                      const phat_texture_reader& textures, float u, float v) {
  vector4 sum(0, 0, 0, 0);
  for (int i = 0; i < 13; ++i) {
    const vector4 t = textures.sample(0, u + kernel[i].x, v + kernel[i].y);
    const float w = weights[i].x;
    sum = vector4(sum.x + t.x * w, sum.y + t.y * w, sum.z + t.z * w, sum.w + t.w * w);
  }
  const float b = brightness.x;
  return finite4(vector4(sum.x * b, sum.y * b, sum.z * b, sum.w * b));
}

float screen_desaturate_level(float s) {
  // With t = 2s/3 the pieces meet: at s = 1.2 both of the first two give 0.32, at s = 1.5 the last
  // two give 0.5, and s = 3 reaches 1.
  const float t = 2.0f * s / 3.0f;
  if (t < 0.8f) return 0.1f + 0.183333f * s;
  if (t < 1.0f) return t * t / 2.0f;
  const float r = 2.0f - t;
  return 1.0f - r * r / 2.0f;
}

vector4 screen_desaturate(const vector4& colour, const phat_texture_reader& textures, float u, float v) {
  const vector4 t = textures.sample(0, u, v);
  // The sum is made finite first, since a NaN would fail both comparisons in the ramp.
  const float f = screen_desaturate_level(finite(t.x + t.y + t.z));
  return finite4(vector4(f * colour.x, f * colour.y, f * colour.z, 1.0f));
}
