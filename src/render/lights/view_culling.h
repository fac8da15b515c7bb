#pragma once
// The current view as the light code tests against it: its six clipping
// planes, which the view frustum update sets each frame (all zero at start,
// which rejects nothing), and the occlusion test of a sphere.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"

inline constexpr int view_plane_count = 6;

// Six planes (normal x, y, z, distance); a point lies inside a plane when
// plane_signed_distance is at least 0.
const vector4* current_view_planes();
void set_current_view_planes(const vector4 (&planes)[view_plane_count]);

// True when the sphere is outside the current view or hidden by the
// occluders: the frame's occlusion state answers (occlusion_queries.h).
bool is_sphere_culled(const vector3d& centre, float radius, uint32_t flag);
