#pragma once
// The hero camera's search for a clear camera position: when the line from
// the camera to what it looks at is blocked, nearby positions on a sphere
// about the look-at point are tried, closest in angle first.

#include "core/math/vector3d.h"

class quellan_camera;

// The search radius never exceeds this; a second ring is 1.25 times it.
inline constexpr float clear_position_max_radius = 5.0f;
// How far in front of the blocking surface the camera stays when nothing
// clear is found.
inline constexpr float clear_position_surface_gap = 0.5f;

// 48 candidates (radii min(r, 5) and 1.25 times that, six 15-degree steps,
// down / up / one side / the other) about look_at; the first whose line to
// look_at is clear and that the camera's safety test leaves in place. None:
// position when its line is clear, else 0.5 in front of the hit toward
// look_at.
vector3d find_clear_position(quellan_camera* camera, const vector3d& position, const vector3d& look_at);
