#pragma once
// What the game asks of the frame's occlusion state: is a sphere in the
// view, is it hidden behind the occluders, is a quad hidden. The answers are
// meaningful only between the end of a frame's render-data job and the start
// of the next one; the queries read the state without a lock.

#include "core/math/vector3d.h"

struct render_data_descriptor;
struct vector4;

// False when the sphere lies wholly outside one of the five view planes (a
// sphere touching a plane is inside).
bool sphere_in_view(const vector3d& centre, float radius);

// True when some part of the sphere (centre w 1) may be seen past the
// occluders, false when the depth grid proves it hidden.
bool sphere_visible_in_grid(const vector4& centre, float radius);

// True when the sphere is outside the view or hidden.
bool is_sphere_culled(const vector3d& centre, float radius);
// The same for a stored bounding sphere (x, y, z, radius).
bool is_bounding_sphere_culled(const float* sphere);

// True when some part of the quad (four corners, w 1) may be seen.
bool quad_visible_against_occluders(const vector4 (&corners)[4]);

// Drop from the descriptor's region mesh records (and LOD records) every
// entry whose bounding sphere is outside the view or hidden, keeping the
// order of the rest, and rewrite the list's count.
void occlude_region_sections(render_data_descriptor& descriptor);
void occlude_lowlod_sections(render_data_descriptor& descriptor);
