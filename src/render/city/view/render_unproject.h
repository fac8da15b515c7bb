#pragma once
// The view-space point that the current render view's projection shows at a
// point of the 640 by 480 virtual screen (x to the right, y downward, centre
// (320, 240)) at a depth along the view axis. The cameras carry it into the
// world through the inverse of the view matrix to place the hero and his
// targets on the screen.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// Through the frame's projection to the virtual screen
// (render_projection_matrix).
void render_unproject(vector3d* out, float x, float y, float depth);
// The same through a given projection-to-screen matrix (row vectors: a
// view-space point times it, divided by w, is its screen place). A
// projection that maps no plane of that depth onto the screen answers the
// point on the view axis.
vector3d render_unproject_with(const matrix4x4& projection_to_screen, float x, float y, float depth);
