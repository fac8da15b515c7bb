#pragma once
// The current camera as entity drawing reads it: its world matrix (right,
// up and forward rows and its position), which the render data copies each
// frame, and the view and projection matrices, which the world view's
// set-up (world_view_setup) writes each time it runs.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/view/world_view.h"

struct camera_view_matrices {
  matrix4x4 view;
  matrix4x4 projection;
};
camera_view_matrices& camera_view();

inline const matrix4x4& camera_world() { return g_world_view.camera; }
inline vector3d camera_position() {
  const matrix4x4& w = camera_world();
  return vector3d(w.m[3][0], w.m[3][1], w.m[3][2]);
}
// The camera matrix, view and projection back to identity (tests).
void camera_globals_reset();
