#pragma once
// Discs and tubes (element types 5 and 6) of up to 63 segments, meshes
// (type 8) through the runtime's mesh hook, and point and directional
// lights (types 9 and 10) in the frame's light list. The dispatch tables call
// these with the particle's draw state filled; the culled variants test the
// particle's sphere (the light's: its radius is the width) first.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct FxDrawState;

// The segments of a disc or tube: (disc_segments x 63) >> 6, 1 to 63.
uint32_t efx_disc_segment_count(uint8_t disc_segments);
// Both shapes from the axes A, B and N: a disc is a fan of width x height
// about the position in the plane of A and B; a tube runs from a ring of
// radius width to one of radius height over depth along N.
void efx_draw_disc_geometry(FxDrawState* draw, const vector4* axes, bool is_disc);
void efx_draw_disc(FxDrawState* draw);
void efx_draw_disc_culled(FxDrawState* draw);
void efx_draw_tube(FxDrawState* draw);
void efx_draw_tube_culled(FxDrawState* draw);

// The time the spin has run: the age, slowed evenly from the moment of rest
// (rest byte x life / 255 ms) to a stop 300 ms later.
float efx_spin_time(float age, float life, uint8_t rest_byte);
// The frame's axes turned by the angles: out = Rz x Rx x Ry x frame axes.
void efx_euler_rotation(float x, float y, float z, const vector4* frame_axes, vector4* out);
// The spinning orientation of meshes and spinning discs and tubes: the axes
// rows, then the position.
void efx_mesh_orientation(const FxDrawState* draw, matrix4x4& out);
void efx_draw_mesh(FxDrawState* draw);

void efx_draw_point_light(FxDrawState* draw);
void efx_draw_point_light_culled(FxDrawState* draw);
void efx_draw_directional_light(FxDrawState* draw);
void efx_draw_directional_light_culled(FxDrawState* draw);
