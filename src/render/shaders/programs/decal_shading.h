// What the decal and retrofit kinds' programs compute: qn_decal's vertex
// program and its eight pixel programs (bit 0 the environment map, bit 1 the
// horizon map, bit 2 the gobo light), qn_decalchar's skinned vertex program
// and its pixel program (variant 7's, with the ambience input 1), and
// qn_retrofit's pair. The registers are read where the draws upload them
// (decal_draw.h, retrofit_draw.h); the phat programs' arithmetic rules hold
// (phat_shading.h), so every answer is finite.
#pragma once

#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

// The interpolants of the decal programs: the local position, both
// cascades' coordinates, (uv0, uv1), the tangent frame with the gobo
// coordinates in w (g.z with T, g.y with B, g.x with N), the ambient low
// colour with the fog amount, the high one with the occlusion, and the
// horizon-map coordinates.
struct decal_interpolants {
  vector4 position, shadow0, shadow1, uv, tangent, binormal, normal, low, high, horizon;
};
struct decal_vertex_inputs {
  float position[4];  // compressed x, y, z (skinned: in 1/512 steps); w the occlusion byte
  float uv0[2], uv1[2];  // in 1/1024 steps
  vector4 normal, tangent;
  int bones[4];  // qn_decalchar: the four influences
  float weights[4];
};
struct decal_vertex_outputs {
  vector4 clip;
  decal_interpolants pixel;
};
// qn_decal's 49 rows; qn_decalchar's 244 (the bone palette at 0-191).
decal_vertex_outputs decal_shade_vertex(const float* rows, const decal_vertex_inputs& in);
decal_vertex_outputs decalchar_shade_vertex(const float* rows, const decal_vertex_inputs& in);

// A decal pixel program: qn_decal's variant 0-7, or qn_decalchar's; the
// pixel registers as uploaded (a register past them reads 0).
struct decal_program_input {
  uint32_t variant;
  bool decalchar;
  const float* registers;
  int register_count;
};
// Shadow factor Sh at distance d: both cascades, faded out far away and
// near the eye.
float decal_shadow(const decal_program_input& p, const decal_interpolants& in, const phat_texture_reader& textures,
                   float d);
vector4 decal_shade_pixel(const decal_program_input& p, const decal_interpolants& in,
                          const phat_texture_reader& textures);

// The retrofit interpolants: the local position, (uv0, uv1), colour 0, N
// with the horizon u, T with the horizon v, B, the cascade's coordinates,
// the ambient low colour with the fog amount, the high one, the cross-fade.
struct retrofit_interpolants {
  vector4 position, uv, colour, normal, tangent, binormal, shadow, low, high;
  float cross_fade;
};
struct retrofit_vertex_inputs {
  float position[3];  // compressed
  float uv0[2], uv1[2];
  vector4 colour, normal, tangent, binormal;
};
struct retrofit_vertex_outputs {
  vector4 clip;
  retrofit_interpolants pixel;
};
// The 34 vertex rows. The clip rows (screenMatrix) carry the position
// decompression as the body uploads them, so the clip position is the
// compressed position through them; everything else reads the decompressed
// local position.
retrofit_vertex_outputs retrofit_shade_vertex(const float* rows, const retrofit_vertex_inputs& in);
// The shadow factor at distance d: nine taps of the one cascade, the
// coordinates not divided by w, then the fades.
float retrofit_shadow(const float* registers, const retrofit_interpolants& in, const phat_texture_reader& textures,
                      float d);
// The 38 pixel rows as uploaded.
vector4 retrofit_shade_pixel(const float* registers, const retrofit_interpolants& in,
                             const phat_texture_reader& textures);
