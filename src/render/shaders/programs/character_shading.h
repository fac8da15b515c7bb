// What the character kinds' main programs compute (qn_phatquellan,
// qn_phatchar, qn_phatcharnormal), the native family beside the phat one:
// the vertex program skins four bones from the palette in c0-c191 and, for
// the hero, blends the normal towards the one in the vertex colour near the
// eye; the two-cascade pixel program lights the surface. The palette
// programs feed the same lighting with their own surface values, so the
// lighting takes its registers from a layout rather than from one kind.
//
// The arithmetic is phat_shading.h's: every answer stays finite.
#pragma once

#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

enum class character_program : uint8_t { quellan, phatchar, phatcharnormal, palettechar };

// Position scale of the skinned programs: the hero's meshes in 1/512 steps
// with no centre, the other characters in thousandths.
float character_position_scale(character_program program);

// The four-bone blend of v (a point when `point`, else a direction) over the
// palette in `rows` (three rows per bone from c0); a bone past the 64 the
// palette holds adds nothing.
vector4 character_skin(const float* rows, const int bones[4], const float weights[4], const vector4& v, bool point);

struct character_vertex_inputs {
  float position[3];  // compressed
  float uv[2];        // in thousandths
  vector4 colour;     // the hero's alternative normal, each component (n + 1) / 2
  vector4 normal, binormal, tangent;
  int bones[4];
  float weights[4];
};
// texcoord 0 the skinned position (w 1), 1 (u, v, horizon u, v), 2-4 N, T,
// B with the gobo coordinates in w (x with N, z with T, y with B), 5-6 the
// cascades, 7 the low ambient and the fog amount, 8 the high ambient and
// the near factor (1 but for the hero).
// `rows` is the vertex register file, 256 registers of four floats.
phat_vertex_outputs character_shade_vertex(character_program program, const float* rows,
                                           const character_vertex_inputs& in);

// Where a lit pixel program keeps its constants; the head (irradiance c0,
// special effects c9, the lights c13-c28, colorMatrix c29, local_to_world
// c33) is the same in all.
struct character_pixel_layout {
  int forcecolor, eye, ambient_direction, uv_scale_offset;  // -1: none
  int fresnel, rim_lighting, shadow_distance, depthfog_color, depthfog_control, exposure, horizon;
};
const character_pixel_layout& character_layout_of(character_program program);

// What the lighting needs of the surface.
struct character_surface {
  float n[3];
  float diffuse[3];  // before colorMatrix
  float emissive, ambience, specular_power, opacity, specularity, reflectivity;
};

// The pixel registers as uploaded (`register_count` registers; one past
// them reads 0). Textures by stage: horizon s0, shadow maps s1-s2,
// environment s3 (cube), gobo s4.
struct character_pixel_program {
  const float* registers;
  int register_count;
};
vector4 character_light_pixel(const character_pixel_layout& layout, const character_pixel_program& program,
                              const character_surface& surface, const phat_pixel_inputs& in,
                              const phat_texture_reader& textures);
// The shadow factor alone, `d` the pixel's distance from the eye.
float character_shadow_factor(const character_pixel_layout& layout, const character_pixel_program& program,
                              const phat_pixel_inputs& in, const phat_texture_reader& textures, float d);

// The surface normal from relief (the four rows micro, invmicro,
// heightSamplerInvSize, normaladjuster from `relief`; the height and micro
// maps at their stages), the binormal taken as normalise(T x N) when
// `binormal_from_frame`; or from a normal map (x from alpha, y from green).
vector4 character_relief_normal(const character_pixel_program& program, int relief, int height_stage, int micro_stage,
                                const phat_pixel_inputs& in, const phat_texture_reader& textures,
                                bool binormal_from_frame);
vector4 character_map_normal(int stage, const phat_pixel_inputs& in, const phat_texture_reader& textures);

// One pixel of a character program: its surface from its maps (diffuse s5,
// the others by the kind's stages), then the lighting.
vector4 character_shade_pixel(character_program program, const character_pixel_program& registers,
                              const phat_pixel_inputs& in, const phat_texture_reader& textures);
// The surface of that pixel alone.
character_surface character_surface_of(character_program program, const character_pixel_program& registers,
                                       const phat_pixel_inputs& in, const phat_texture_reader& textures);
