// The terms the road, decal, retrofit, level-of-detail and bush programs
// compute alike, each written once: register rows, the shadow taps and
// fades, a point light's attenuation, the irradiance polynomial, the view
// and fresnel terms, the phat effect slots, the translucent alpha and the
// depth fog. The phat programs' arithmetic rules hold (phat_shading.h).
#pragma once

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"
#include "render/shaders/programs/shading_vectors.h"

namespace shading_terms {

using shading_vectors::f3;

// Row r of a register block (four floats a row).
vector4 row_at(const float* rows, int r);
// (p.x, p.y, p.z, 1) through the four rows from `first`.
vector4 point_through(const float* rows, int first, const vector4& p);
// (p.x, p.y, p.z, 1) . r
float dot_point(const vector4& p, const vector4& r);
f3 cross(f3 a, f3 b);
f3 lerp3(f3 a, f3 b, float t);
f3 saturate3(f3 v);
// c.r row0 + c.g row1 + c.b row2 + row3 of a colour matrix, rgb.
f3 colour_through(f3 c, const vector4 (&rows)[4]);

// A block of registers as uploaded; a register outside it reads 0.
struct register_block {
  const float* rows;
  int count;
  vector4 at(int r) const { return r >= 0 && r < count ? row_at(rows, r) : vector4(0, 0, 0, 0); }
  template <int N>
  void rows_from(int first, vector4 (&out)[N]) const {
    for (int i = 0; i < N; ++i) out[i] = at(first + i);
  }
};

// The nine horizon rows from `first`, in the lighting's order: sky colour,
// sky direction, sun colour, sun direction, sun angles, bounce direction,
// bounce angles, bounce ratio, night colour.
struct horizon_terms {
  vector4 sky_color, sky_direction, sun_color, sun_direction, sun_angles, bounce_direction, bounce_angles,
      bounce_ratio, night_color;
  horizon_terms(const register_block& r, int first);
  // The bounce light: the sun's colour times the bounce ratio.
  f3 bounce() const;
  // The sun's highlight at visibility v and power p (x^p, 1 at p <= 0),
  // plus the bounce's.
  f3 highlight(f3 reflected, float v, float power) const;
  // The sky term K at scale s, which weighs 1e-9 of the bounce and sky
  // colours; the angles' product at 1e-13 rides on its blue.
  f3 sky(f3 n, float s) const;
};

// lerp(low, high, 0.5 + 0.5 (ambient direction . n)), unclamped.
f3 ambient_between(const vector4& low, const vector4& high, const vector4& direction, f3 n);
// The ambient gradient and fog amount of a vertex at p: low = (the low
// colour, the fog amount), high = (the high colour, 1), from the ramps at
// `ramps` (the high ones 8 later), the plane at `plane`, the fog rows at
// `fog`.
void ambient_and_fog(const float* rows, int ramps, int plane, int fog, const vector4& p, vector4& low,
                     vector4& high);

// The terms too small to show that keep the fog and exposure rows read:
// red + fog_color.x x fog amount x 1e-10, every channel + exposure.x x 1e-8.
f3 final_terms(f3 colour, const vector4& fog_color, float fog_amount, const vector4& exposure);

// One shadow-map tap: 1 when the stored depth (red) is at least z.
float shadow_lit(const phat_texture_reader& textures, int stage, float x, float y, float z);
// Nine taps a texel (1/1024) apart about (x, y): their count / 12 + 1/36,
// so a fully lit texel gives 7/9.
float shadow_nine_taps(const phat_texture_reader& textures, int stage, float x, float y, float z);
// The nine taps of one cascade at its coordinates divided by w.
float shadow_one_cascade(const phat_texture_reader& textures, int stage, const vector4& c);
// Both cascades, each coordinate divided by its w: the first up to
// shadow_distance.x, the second from a metre further; then
// sat(0.84 lit + 0.16).
float shadow_two_cascades(const phat_texture_reader& textures, int stage0, int stage1, const vector4& c0,
                          const vector4& c1, float d, const vector4& shadow_distance);
// The far fade (none left beyond shadow_distance.y) and the near one (no
// shadow within 4 units of the eye) of a shadow term s at distance d.
float shadow_fades(const vector4& shadow_distance, float s, float d);

// A point light at p: the unit direction to it and its attenuation times
// its cone, max(cone, direction.w).
struct light_reach {
  f3 to_light;
  float attenuation;
};
light_reach point_light(f3 p, const vector4& position, const vector4& direction, const vector4& falloff);

// c0 x^2 + c1 y^2 + c2 z^2 + c3 xy + c4 yz + c5 zx + c6 x + c7 y + c8 z.
f3 irradiance(const vector4 (&rows)[9], f3 n);

// The eye's view of a pixel at p with normal n.
struct view_terms {
  f3 view;        // unit, towards the eye
  float distance;
  float nv;       // n . view
  f3 reflected;   // 2 (n . v) n - v
  float fs, fa;   // sat(nv fresnel.x + fresnel.z), sat(nv fresnel.y + fresnel.w)
};
view_terms view_of(f3 eye, f3 p, f3 n, const vector4& fresnel);

// sat(input x scale + offset) with phat slot `slot`'s pair of the four
// special-effects rows (scales of slots 0-3, their offsets, scales of 4-7,
// their offsets).
float effect_slot(const vector4 (&effects)[4], int slot, float input);

// o fa + sat(translucent (o fa - X) + X - 1), X = sat(0.5 lum(highlight) + e
// + 1): o fa while no highlight is negative.
float translucent_alpha(float o_fa, f3 highlight, float e, float translucent);

// colour + k (fog colour - colour), k = sat(d control.x + control.y)^control.z.
f3 depth_fog(f3 colour, const vector4& fog_colour, const vector4& control, float d);

// The environment cube map at r through the three local_to_world rows.
f3 environment_at(const phat_texture_reader& textures, f3 r, const vector4 (&local_to_world)[3]);

}  // namespace shading_terms
