#pragma once
// The script functions of the UI camera's animation and home, the UI lights
// (the interface keeps none that scripts address: every one is found
// absent, and each function still takes its arguments), the cut-scene image
// and the projection of a world point onto the screen. Without the UI
// camera, or without a front end, they do nothing.

#include <span>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_camera_natives();

// A world point through the world-to-view and the projection matrices
// (rows first, the point a row vector on the left) to normalised device
// coordinates: x and y from -1 to 1 across the screen. A clip w of exactly
// 0 gives the zero point; a point behind the camera is not clipped.
vector3d project_to_screen(const matrix4x4& view, const matrix4x4& projection, const vector3d& point);
