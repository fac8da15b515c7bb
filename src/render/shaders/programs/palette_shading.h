// What the palette kinds' main programs compute (qn_phat_palette,
// qn_phat_palette_normal, qn_phatpalettechar, qn_phatpalettecharnormal):
// the static vertex program's decompression through VertTrans (the skinned
// kinds run the character vertex program), the palette fetch that never
// filters indices, the surface values from the two palette colours, and the
// character programs' lighting (character_shading.h) fed with them.
#pragma once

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

// The surface from the two colours and the phat rows, and one pixel.
character_surface palette_surface(const character_pixel_program& program, const palette_colours& c,
                                  const float n[3]);
const character_pixel_layout& palette_layout_of(palette_program program);
vector4 palette_shade_pixel(palette_program program, const character_pixel_program& registers,
                            const phat_pixel_inputs& in, float rho, const palette_texture_reader& textures);
