#pragma once
// Frames the hero's surface states build from a facing and an up vector.
// A facing (nearly) along the up vector has no side axis to give; rather
// than a frame of NaNs or zeros, these take the forward the state already
// has. Every state that turns the hero on a wall or a pole builds its frame
// through here.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// |facing x up|^2 below this: the two are taken as parallel.
inline constexpr float safe_frame_parallel_limit = 1e-6f;

// `facing`, unless |facing x up|^2 < 1e-6; then `fallback` (the current
// forward), unless that is parallel too, when `facing` is returned and the
// caller's own rule for the case applies.
vector3d safe_forward(const vector3d& facing, const vector3d& up, const vector3d& fallback);

// Whether a side axis can be had from the two.
bool frame_is_degenerate(const vector3d& facing, const vector3d& up);

// The orthonormal frame of matrix4x4::set_from_facing_up (y = unit(up),
// x = unit(y x F), z = x x y, position row (p, 1)) with F = safe_forward.
matrix4x4 safe_frame(const vector3d& facing, const vector3d& up, const vector3d& fallback,
                     const vector3d& position = vector3d(0.0f, 0.0f, 0.0f));
