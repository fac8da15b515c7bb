// What the palette kinds' main programs compute (qn_phat_palette,
// qn_phat_palette_normal, qn_phatpalettechar, qn_phatpalettecharnormal):
// the static vertex program's decompression through VertTrans (the skinned
// kinds run the character vertex program), the palette fetch that never
// filters indices, the surface values from the two palette colours, and the
// character programs' lighting (character_shading.h) fed with them.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/programs/character_shading.h"

enum class palette_program : uint8_t { palette, palette_normal, palettechar, palettecharnormal };

// The textures with explicit levels: point sampling at level `level`.
class palette_texture_reader : public phat_texture_reader {
 public:
  virtual vector4 sample_level(int stage, float u, float v, int level) const = 0;
};

// The static kinds' vertex program over its 42 rows.
struct palette_vertex_inputs {
  float position[3];  // compressed about the centre
  float uv[2];        // in 1/1024 steps
  vector4 normal, tangent;
};
phat_vertex_outputs palette_shade_vertex(const float* rows, const palette_vertex_inputs& in);

// The two levels of the trilinear fetch for a footprint of rho index texels
// per pixel: level A and the weight f of level A + 1 (one level coarser than
// the hardware would choose).
struct palette_levels {
  int level;
  float weight;
};
palette_levels palette_levels_of(float rho);

// The colour and parameter colour at uv, from the registers palette_v,
// palette_u0, palette_u1 and texel_size from `palette_v` on; `rho` the
// footprint (the larger screen derivative in index texels). The trilinear
// form reads 8 index and 16 palette texels; the bilinear form (trilinear
// false) 4 and 8 at level 0.
struct palette_colours {
  vector4 colour, parameters;
};
palette_colours palette_fetch(const character_pixel_program& program, int palette_v, int index_stage,
                              int palette_stage, float u, float v, float rho, bool trilinear,
                              const palette_texture_reader& textures);

// The same with the reader's own type, for readers the fetch may call
// without a virtual step.
template <class Reader>
palette_colours palette_fetch_in(const character_pixel_program& program, int palette_v, int index_stage,
                                 int palette_stage, float u, float v, float rho, bool trilinear,
                                 const Reader& textures);

// The surface from the two colours and the phat rows, and one pixel.
character_surface palette_surface(const character_pixel_program& program, const palette_colours& c,
                                  const float n[3]);
const character_pixel_layout& palette_layout_of(palette_program program);
vector4 palette_shade_pixel(palette_program program, const character_pixel_program& registers,
                            const phat_pixel_inputs& in, float rho, const palette_texture_reader& textures);

namespace palette_fetch_detail {

inline vector4 mix(const vector4& a, const vector4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline vector4 row(const character_pixel_program& p, int r) {
  if (r < 0 || r >= p.register_count) return {0, 0, 0, 0};
  const float* f = p.registers + 4 * r;
  return {f[0], f[1], f[2], f[3]};
}
// The palette rows of a draw, read once per pixel.
struct constants {
  vector4 v, u0, u1;
  float width, height;   // of the index texture in texels (0 for a texel size of 0)
  float step_u, step_v;  // one texel
};
inline constants constants_at(const character_pixel_program& p, int palette_v) {
  const vector4 texel = row(p, palette_v + 3);
  return {row(p, palette_v),          row(p, palette_v + 1),      row(p, palette_v + 2), phat_divide(1.0f, texel.x),
          phat_divide(1.0f, texel.y), texel.x,                    texel.y};
}
inline float frac(float x) { return x - std::floor(x); }

// One level's four point-sampled indices, each looked up twice in the
// palette, blended bilinearly by the texel fractions at that level.
template <class Reader>
palette_colours fetch_level(const constants& k, int index_stage, int palette_stage, float u, float v, int level,
                            bool explicit_level, const Reader& t) {
  const float s = level < 31 ? float(1u << level) : 0.0f, inverse = level < 31 ? 1.0f / s : 0.0f;
  const float du = s * k.step_u, dv = s * k.step_v;
  // frac(uv x size / s).
  const float fx = phat_saturate(frac(u * k.width * inverse)), fy = phat_saturate(frac(v * k.height * inverse));
  palette_colours c[4];
  const float offsets[4][2] = {{0, 0}, {du, 0}, {0, dv}, {du, dv}};
  for (int i = 0; i < 4; ++i) {
    const float su = u + offsets[i][0], sv = v + offsets[i][1];
    const float x = explicit_level ? t.sample_level(index_stage, su, sv, level).x : t.sample(index_stage, su, sv).x;
    c[i].colour = t.sample(palette_stage, k.v.x * x + k.u0.x, k.v.y * x + k.u0.y);
    c[i].parameters = t.sample(palette_stage, k.v.x * x + k.u1.x, k.v.y * x + k.u1.y);
  }
  return {mix(mix(c[0].colour, c[1].colour, fx), mix(c[2].colour, c[3].colour, fx), fy),
          mix(mix(c[0].parameters, c[1].parameters, fx), mix(c[2].parameters, c[3].parameters, fx), fy)};
}

}  // namespace palette_fetch_detail

template <class Reader>
palette_colours palette_fetch_in(const character_pixel_program& program, int palette_v, int index_stage,
                                 int palette_stage, float u, float v, float rho, bool trilinear,
                                 const Reader& textures) {
  namespace d = palette_fetch_detail;
  const d::constants k = d::constants_at(program, palette_v);
  if (!trilinear) return d::fetch_level(k, index_stage, palette_stage, u, v, 0, false, textures);
  const palette_levels l = palette_levels_of(rho);
  const palette_colours a = d::fetch_level(k, index_stage, palette_stage, u, v, l.level, true, textures);
  const palette_colours b = d::fetch_level(k, index_stage, palette_stage, u, v, l.level + 1, true, textures);
  return {d::mix(a.colour, b.colour, l.weight), d::mix(a.parameters, b.parameters, l.weight)};
}
