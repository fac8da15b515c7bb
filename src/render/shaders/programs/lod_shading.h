// What the far-city, bush and PUV programs compute: the road, city and
// building levels of detail and the bush's unshadowed pair whole, and their
// pieces (the road's flat placement and alpha override, the building's
// packed height, the bush's sway, the PUV program's depth colour). The
// phat programs' arithmetic rules hold (phat_shading.h).
#pragma once

#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

// The road LOD vertex at (x, y) compressed: (x w + cx, 14.5, y w + cz) for
// VertTrans (cx, cy, cz, w); and its horizon-map coordinates of the world
// position.
vector4 road_lod_position(float x, float y, const vector4& vert_trans);
vector4 road_lod_horizon_coordinates(const vector4& world);
// The pixel's alpha: the material's a0 while roadLodAlpha.x is at most 0.5,
// else roadLodAlpha.x itself.
float road_lod_alpha(float a0, const vector4& road_lod_alpha);

// A building LOD vertex's height from its packed byte A1: 2.5 A1 + 15.
float building_lod_height(float a1);

// sin as the bush program evaluates it: a degree-10 cosine polynomial of
// 2 pi frac(phi / 2 pi + 0.25) - pi.
float bush_sine(float phi);
// One swayed position component: c + Movement_1.y sin(Movement_1.x c +
// 0.1 TIME.x alpha Movement_1.z), alpha the vertex colour's.
float bush_sway(float c, const vector4& movement, float time, float alpha);

// The PUV program's colour: every channel clip z / clip w.
vector4 puv_depth_colour(const vector4& clip);
// Its vertex program: clip = (x, y, z, 1) x LToS (c0-c3); the pixel side
// gets (0, 0, clip z, clip w).
struct puv_vertex_outputs {
  vector4 clip, passed;
};
puv_vertex_outputs puv_shade_vertex(const float* rows, const vector4& position);

// ---- the whole programs -----------------------------------------------------
// Each reads its registers where the draws upload them (render/scene_nodes:
// lod_render, bush_render; the layouts of tools/shaders) and answers finite
// colours.

// The interpolants of the far-city programs: texture coordinates 0-4 and
// the two colour outputs, as each program's vertex side fills them.
struct lod_interpolants {
  vector4 texcoord[5];
  vector4 colour[2];
};
struct lod_vertex_outputs {
  vector4 clip;
  lod_interpolants pixel;
};

// qn_roadlod: 31 vertex rows (worldViewProj c16, world c20, VertTrans c30);
// 41 pixel rows (roadLodAlpha c40). Interpolants: 0 the world position,
// 1 (material u, v, horizon u, v), 2 (low, fog), 3 (high, 1).
lod_vertex_outputs road_lod_shade_vertex(const float* rows, float x, float y, const float (&uv)[2]);
vector4 road_lod_shade_pixel(const float* registers, const lod_interpolants& in, const phat_texture_reader& textures);

// qn_citylod: 31 vertex rows (screenMatrix c16, world c20, vertTrans c30);
// 35 pixel rows (shiny c34). Interpolants: 0 (world position, w / 255), 1
// the normal, 2 colour 0; colours (low, fog) and (high, 1).
lod_vertex_outputs city_lod_shade_vertex(const float* rows, const vector4& position, const vector4& colour,
                                         const vector4& normal);
vector4 city_lod_shade_pixel(const float* registers, const lod_interpolants& in);

// qn_buildinglod: the vertex registers to c161 (screenMatrix c0,
// worldTranslate c4, the ambient at c140-c156, the fog at c157); the pixel
// registers to c164 (program 0) or c163 (program 1, without
// translucentFlag). The packed bytes come as the colours' components
// (0..1) as the vertex stream holds them. Interpolants: 0 the world
// position, 1 (tile origin, G0, R0), 2 (normal, R1 bits 0-4), 3 (u, v, tile
// width, 0.03125), 4 (B1 / 4 / 63, sun visibility, diffuse weight, 0);
// colours (low, fog) and (high, 1).
struct building_lod_vertex {
  vector4 normal;
  float tile_width;
  vector4 tile_origin;  // x, y
  float u, v;
  float sun_visibility, diffuse_weight, band;
  uint32_t passed;  // R1 bits 0-4
  float height;
};
// The fields of the packed bytes alone.
building_lod_vertex building_lod_unpack(const vector4& colour0, const vector4& colour1);
lod_vertex_outputs building_lod_shade_vertex(const float* rows, float x, float y, const vector4& colour0,
                                             const vector4& colour1);
vector4 building_lod_shade_pixel(bool translucent_flag, const float* registers, const lod_interpolants& in,
                                 const phat_texture_reader& textures);

// qn_bush: 46 vertex rows (Movement_1 c44, TIME c45); its unshadowed pixel
// program's 53 rows. Interpolants as phat_pixel_inputs' texcoord 0-8 plus
// the horizon coordinates.
struct bush_interpolants {
  vector4 texcoord[10];
};
struct bush_vertex_inputs {
  vector4 position, normal, tangent, colour;
  float uv[2];
};
struct bush_vertex_outputs {
  vector4 clip;
  bush_interpolants pixel;
};
bush_vertex_outputs bush_shade_vertex(const float* rows, const bush_vertex_inputs& in);
// The unshadowed pixel program (53 rows), or the one-cascade one (54 rows:
// shadow_distance at c53, the first cascade's map at s1), which no draw
// binds: its nine taps of the first cascade, faded as the road's, cap light
// 0 and darken the horizon highlight.
vector4 bush_shade_pixel(const float* registers, const bush_interpolants& in, const phat_texture_reader& textures,
                         bool one_cascade = false);
