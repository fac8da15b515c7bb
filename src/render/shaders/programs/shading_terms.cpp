/*
 * Computes the lighting, shadow, ambient, fog and view terms of a shaded point from constant
 * registers, matrix rows and texture lookups. The functions keep no state between calls, so the
 * only order is that of the data. view_of yields the reflected vector in the form that
 * horizon_terms::highlight and environment_at accept, and the shadow filters build on shadow_lit
 * to give a factor of the kind shadow_fades takes as s. Positions are treated as points with an
 * implied w of 1.
 */
#include "render/shaders/programs/shading_terms.h"

#include <cmath>

namespace shading_terms {

using namespace shading_vectors;

vector4 row_at(const float* rows, int r) { return {rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]}; }

// Multiplies p as a row vector, so the fourth row is the translation and is added unscaled; p.w is
// never read.
vector4 point_through(const float* rows, int first, const vector4& p) {
  const vector4 a = row_at(rows, first), b = row_at(rows, first + 1), c = row_at(rows, first + 2),
                d = row_at(rows, first + 3);
  return {p.x * a.x + p.y * b.x + p.z * c.x + d.x, p.x * a.y + p.y * b.y + p.z * c.y + d.y,
          p.x * a.z + p.y * b.z + p.z * c.z + d.z, p.x * a.w + p.y * b.w + p.z * c.w + d.w};
}

float dot_point(const vector4& p, const vector4& r) { return p.x * r.x + p.y * r.y + p.z * r.z + r.w; }
f3 cross(f3 a, f3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f3 lerp3(f3 a, f3 b, float t) { return a + (b - a) * t; }
f3 saturate3(f3 v) { return {phat_saturate(v.x), phat_saturate(v.y), phat_saturate(v.z)}; }
f3 colour_through(f3 c, const vector4 (&m)[4]) {
  return rgb(m[0]) * c.x + rgb(m[1]) * c.y + rgb(m[2]) * c.z + rgb(m[3]);
}

// Reads nine consecutive registers beginning at first, so the offsets here must match the order in
// which the constants are laid out.
horizon_terms::horizon_terms(const register_block& r, int first)
    : sky_color(r.at(first)), sky_direction(r.at(first + 1)), sun_color(r.at(first + 2)),
      sun_direction(r.at(first + 3)), sun_angles(r.at(first + 4)), bounce_direction(r.at(first + 5)),
      bounce_angles(r.at(first + 6)), bounce_ratio(r.at(first + 7)), night_color(r.at(first + 8)) {}

f3 horizon_terms::bounce() const { return rgb(sun_color) * bounce_ratio.x; }

// Only the sun lobe is shaped by v and power; the bounce lobe is a plain clamped cosine.
f3 horizon_terms::highlight(f3 reflected, float v, float power) const {
  return rgb(sun_color) * (v * phat_pow(phat_saturate(dot(reflected, rgb(sun_direction))), power)) +
         bounce() * phat_saturate(dot(reflected, rgb(bounce_direction)));
}

f3 horizon_terms::sky(f3 n, float s) const {
  f3 k = (bounce() * phat_saturate(dot(n, rgb(bounce_direction))) + rgb(sky_color)) * (s * 1e-9f);
  k.z += 1e-13f * sun_angles.x * bounce_angles.x * sky_direction.x * night_color.x;
  return k;
}

f3 final_terms(f3 colour, const vector4& fog_color, float fog_amount, const vector4& exposure) {
  colour.x += fog_color.x * fog_amount * 1e-10f;
  const float e = exposure.x * 1e-8f;
  return colour + f3{e, e, e};
}

// Maps the cosine from -1..1 to a 0..1 weight: a normal facing against direction gets low, a
// perpendicular one the midpoint, an aligned one high.
f3 ambient_between(const vector4& low, const vector4& high, const vector4& direction, f3 n) {
  return lerp3(rgb(low), rgb(high), 0.5f + 0.5f * dot(rgb(direction), n));
}

void ambient_and_fog(const float* rows, int ramps, int plane, int fog, const vector4& p, vector4& low,
                     vector4& high) {
  vector4 lo, hi;
  phat_ambient_ramps(rows, ramps, plane, p, &lo, &hi);
  // The fog amount travels in low.w, which ambient_between ignores because it reads only rgb.
  low = {lo.x, lo.y, lo.z, phat_fog_volume(rows, fog, p)};
  high = {hi.x, hi.y, hi.z, 1.0f};
}

// A stored depth equal to z counts as lit.
float shadow_lit(const phat_texture_reader& textures, int stage, float x, float y, float z) {
  return textures.sample(stage, x, y).x >= z ? 1.0f : 0.0f;
}

float shadow_nine_taps(const phat_texture_reader& textures, int stage, float x, float y, float z) {
  float count = 0.0f;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      count += shadow_lit(textures, stage, x + i * 0.0009765625f, y + j * 0.0009765625f, z);
  // The result runs from 1/36 with no tap lit to 9/12 + 1/36 = 7/9 with all nine lit, so it
  // reaches neither 0 nor 1.
  return count / 12.0f + 1.0f / 36.0f;
}

float shadow_one_cascade(const phat_texture_reader& textures, int stage, const vector4& c) {
  return shadow_nine_taps(textures, stage, phat_divide(c.x, c.w), phat_divide(c.y, c.w),
                          phat_saturate(phat_divide(c.z, c.w)));
}

float shadow_two_cascades(const phat_texture_reader& textures, int stage0, int stage1, const vector4& c0,
                          const vector4& c1, float d, const vector4& shadow_distance) {
  const float lit0 = shadow_lit(textures, stage0, phat_divide(c0.x, c0.w), phat_divide(c0.y, c0.w),
                                phat_saturate(phat_divide(c0.z, c0.w)));
  const float lit1 = shadow_lit(textures, stage1, phat_divide(c1.x, c1.w), phat_divide(c1.y, c1.w),
                                phat_saturate(phat_divide(c1.z, c1.w)));
  // The second cascade takes over linearly across one unit of distance past shadow_distance.x.
  const float b = phat_saturate(std::fmax(d - shadow_distance.x, 0.0f));
  // Lifts the result so that full shadow is 0.16 and full light is 1.
  return phat_saturate(0.84f * (lit0 + b * (lit1 - lit0)) + 0.16f);
}

float shadow_fades(const vector4& sd, float s, float d) {
  // Shadow fades out towards 1 (lit) between sd.x and sd.y.
  const float far = phat_saturate(phat_divide(std::fmax(d - sd.x, 0.0f), sd.y - sd.x));
  s = s + far * (1.0f - s);
  // Near the eye the shadow is also suppressed: up to distance 4 the result is 1, and from 5 on s
  // applies in full. With s = 0.16 after the far fade and d = 4.5 it is 1 + 0.5 * -0.84 = 0.58.
  return finite(1.0f + phat_saturate(d - 4.0f) * (s - 1.0f));
}

light_reach point_light(f3 p, const vector4& position, const vector4& direction, const vector4& falloff) {
  const f3 to = rgb(position) - p;
  // Attenuation is linear in the squared distance, so falloff.x and falloff.y must be prepared for
  // squared units.
  const float q = dot(to, to);
  const f3 l = unit(to);
  const float cone = phat_saturate(dot(l, rgb(direction)) * falloff.z + falloff.w);
  // direction.w is a floor under the cone term; a value of 1 cancels the cone and leaves distance
  // falloff alone.
  return {l, phat_saturate(q * falloff.x + falloff.y) * std::fmax(cone, direction.w)};
}

// Evaluates a quadratic in n with no constant term; for a unit normal the three squares sum to 1,
// so an equal amount in c[0], c[1] and c[2] acts as one.
f3 irradiance(const vector4 (&c)[9], f3 n) {
  return rgb(c[0]) * (n.x * n.x) + rgb(c[1]) * (n.y * n.y) + rgb(c[2]) * (n.z * n.z) + rgb(c[3]) * (n.x * n.y) +
         rgb(c[4]) * (n.y * n.z) + rgb(c[5]) * (n.z * n.x) + rgb(c[6]) * n.x + rgb(c[7]) * n.y + rgb(c[8]) * n.z;
}

view_terms view_of(f3 eye, f3 p, f3 n, const vector4& fresnel) {
  const f3 to_eye = eye - p;
  view_terms v{};
  v.distance = phat_sqrt(dot(to_eye, to_eye));
  v.view = unit(to_eye);
  v.nv = dot(n, v.view);
  // Mirrors the view vector about n, which holds only for a unit normal. nv stays signed here and
  // is negative for surfaces facing away.
  v.reflected = n * (2.0f * v.nv) - v.view;
  v.fs = phat_saturate(v.nv * fresnel.x + fresnel.z);
  v.fa = phat_saturate(v.nv * fresnel.y + fresnel.w);
  return v;
}

// Slots 0 to 3 use the pair x[0], x[1] and slots 4 to 7 the pair x[2], x[3]; slot 6 gives input *
// x[2].z + x[3].z, clamped. A negative slot would index outside the arrays.
float effect_slot(const vector4 (&x)[4], int slot, float input) {
  const vector4& scale = x[slot < 4 ? 0 : 2];
  const vector4& offset = x[slot < 4 ? 1 : 3];
  const float s[4] = {scale.x, scale.y, scale.z, scale.w}, o[4] = {offset.x, offset.y, offset.z, offset.w};
  return phat_saturate(input * s[slot % 4] + o[slot % 4]);
}

float translucent_alpha(float o_fa, f3 highlight, float e, float translucent) {
  const float x = phat_saturate(0.5f * dot(highlight, f3{0.3f, 0.59f, 0.11f}) + e + 1.0f);
  return finite(o_fa + phat_saturate(translucent * (o_fa - x) + x - 1.0f));
}

f3 depth_fog(f3 colour, const vector4& fog_colour, const vector4& control, float d) {
  // Clamping before the power keeps the base in 0..1; a weight of 0 leaves colour unchanged and 1
  // replaces it with the fog colour.
  const float k = phat_pow(phat_saturate(d * control.x + control.y), control.z);
  return colour + (rgb(fog_colour) - colour) * k;
}

f3 environment_at(const phat_texture_reader& textures, f3 r, const vector4 (&w)[3]) {
  // The rows of w act as the images of the x, y and z axes, so r is carried into the cube map's
  // space without translation.
  const f3 at = rgb(w[0]) * r.x + rgb(w[1]) * r.y + rgb(w[2]) * r.z;
  return rgb(textures.sample_cube(at.x, at.y, at.z));
}

}  // namespace shading_terms
