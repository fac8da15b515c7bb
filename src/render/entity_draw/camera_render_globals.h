#pragma once
// The current camera as entity drawing reads it: its world matrix (right,
// up and forward rows and its position) and the view and projection
// matrices. Copied once per frame from the current camera.
//
// TODO(render): the per-frame copy from the current camera belongs to the
// camera's render data; until it is built the matrices stay identity unless
// a caller sets them.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct camera_render_globals {
  matrix4x4 world;
  matrix4x4 view;
  matrix4x4 projection;
};
camera_render_globals& camera_globals();
inline vector3d camera_position() {
  const matrix4x4& w = camera_globals().world;
  return vector3d(w.m[3][0], w.m[3][1], w.m[3][2]);
}
// Back to identity matrices (start-up and tests).
void camera_globals_reset();
