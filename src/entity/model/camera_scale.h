#pragma once
// How large a unit draws at a point seen from a camera, for HUD widgets that
// scale with distance.

#include "core/math/vector3d.h"

class entity_base;

// The on-screen scale of a unit at a camera-relative vector: 1 / its depth
// along the camera's view axis (row 2 of its world transform); 0 at or
// behind the camera, or without a camera.
float camera_scale_at(entity_base* camera, const vector3d& relative);
