#pragma once
// The view set-up of the world view: the projection, virtual-screen and view
// matrices from an eye, a target and an up direction, and the perspective
// handed to the current scene. The camera render-data update, the game
// render and the shadow scenes' light cameras set the view through it.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// The camera's field of view when it reports none, in degrees.
inline constexpr float default_camera_fov_degrees = 69.0f;
// The current camera's field of view in degrees, as the camera update last
// copied it (the default while it reports none).
float camera_fov_degrees();

// World-to-view matrix looking from eye to target, left-handed: z towards
// the target, x = unit(up x z), y = z x x. An up along the view leaves x and
// y zero.
matrix4x4& look_at_matrix(matrix4x4& out, const vector3d& eye, const vector3d& target, const vector3d& up);

// Left-handed perspective for a horizontal field of view (radians) and an
// aspect of height over width: x scale 1 / tan(fov / 2), y scale that over
// the aspect, depth from 0 at the near plane (moved by z_offset) to 1 at the
// far plane.
matrix4x4& perspective_matrix_build(matrix4x4& out, float fov, float aspect, float near_plane, float far_plane,
                                    float z_offset);

// The world view's field of view (the camera's degrees, 0 meaning 69) and
// its projection-to-screen, view (the override view while the override is
// on) and world-to-screen matrices.
void world_view_setup(const vector3d& eye, const vector3d& target, const vector3d& up);
// The same from the world view's camera matrix: its position, forward and up
// rows.
void world_view_from_camera();
// The view matrix the world view takes while its override flag is set.
void view_override_set(const vector3d& eye, const vector3d& target, const vector3d& up);
// The current scene's perspective: the vertical field of view in degrees
// from the world view's horizontal one and aspect, its near and far planes.
void world_scene_set_perspective();
// The vertical field of view (degrees) of a horizontal one (radians).
float vertical_fov_degrees(float horizontal_fov, float aspect);
