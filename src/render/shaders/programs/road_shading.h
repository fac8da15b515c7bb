// What the road kind's programs compute: the vertex program over its 41
// rows, the three main pixel programs (unshadowed, one cascade, two
// cascades; the shadowed ones keep shadow_distance at c25 and every later
// constant one row higher), with the phat programs' arithmetic rules
// (phat_shading.h), so every answer is finite.
#pragma once

#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

enum class road_pixel_program : uint8_t { unshadowed, one_cascade, two_cascades };

// The pixel registers as uploaded (47 or 48 of them).
struct road_program_input {
  road_pixel_program program;
  const float* registers;
  int register_count;
};

// The section's vertex: the compressed position, uv in 1/1024 steps, the
// local normal and tangent.
struct road_vertex_inputs {
  float position[3];
  float uv[2];
  vector4 normal, tangent;
};
// texcoord0 the local position, 1 (u, v, hu, hv), 2-4 N, T, B with the gobo
// in w, 5-6 the cascades' coordinates, 7-8 the ambient ramps (7.w the fog).
phat_vertex_outputs road_shade_vertex(const float* rows, const road_vertex_inputs& in);

// The bent normal: micro, grunge and height slopes, each height clamped to
// +-microSamplerInvSize.x before the slopes are taken.
vector4 road_surface_normal(const road_program_input& p, const phat_pixel_inputs& in,
                            const phat_texture_reader& textures);
// The shadow term at `d` metres from the eye (1 for the unshadowed
// program).
float road_shadow(const road_program_input& p, const phat_pixel_inputs& in, const phat_texture_reader& textures,
                  float d);
// The colour and alpha of one pixel.
vector4 road_shade_pixel(const road_program_input& p, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures);
