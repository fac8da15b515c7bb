#pragma once
// The world frustum and the view pyramid of the world view, rebuilt once per
// camera update from the view parameters and the view matrix, and the sphere
// test against a frustum.

#include "core/math/vector4.h"
#include "render/city/view/world_view.h"

// Rebuilds g_world_view's frustum (left, right, far, top, bottom, near) and
// its five-point view pyramid from the field of view, aspect, near and far
// distances and the view matrix.
void view_frustum_update();

// True when the frustum has no planes or the sphere (x, y, z, radius) is not
// wholly outside any of them.
bool frustum_contains_sphere(const view_frustum& frustum, const vector4& sphere);

void frustum_copy(view_frustum& to, const view_frustum& from);
