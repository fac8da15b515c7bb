// Pieces of the far-city, bush and PUV programs: the road level of detail's
// flat placement and its alpha override, the building level of detail's
// packed height, the bush's sway, and the PUV program's depth colour. The
// phat programs' arithmetic rules hold (phat_shading.h).
#pragma once

#include "core/math/vector4.h"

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
