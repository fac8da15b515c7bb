// Rotations as unit quaternions, stored x, y, z, w or, for the animation
// data, w first.
#pragma once

#include "core/math/matrix4x4.h"

struct quaternion {
  float x, y, z, w;
};

struct quaternion_wxyz {
  float w, x, y, z;
};

static_assert(sizeof(quaternion) == 16);
static_assert(sizeof(quaternion_wxyz) == 16);

// Writes the rotation into rows 0-2 (columns 0-2); the w column of those
// rows receives 2wx, 2wy, 2wz and row 3 is not written: callers complete it.
matrix4x4& quaternion_to_matrix(matrix4x4& out, const quaternion& q);
// From the 3x3 part of m.
quaternion quaternion_from_matrix(const matrix4x4& m);

// m's axes divided by the length of its x row (a uniformly scaled rotation
// made a rotation again), then quaternion_from_matrix.
quaternion& quaternion_of_scaled_rotation(const matrix4x4& m, quaternion& out);

// The rotation that carries the direction `from` onto `to`, as the cosine
// of half its angle and the axis times the sine of half its angle. False,
// out unchanged, when the two directions (nearly) agree or are opposed.
bool shortest_arc_rotation(const vector3d& to, const vector3d& from, quaternion_wxyz& out);

// The complete matrix: row 3 = (0, 0, 0, 1), w column 0.
matrix4x4& quaternion_wxyz_to_matrix(matrix4x4& out, const quaternion_wxyz& q);
quaternion_wxyz quaternion_wxyz_from_matrix(const matrix4x4& m);

// q0 * w0 + q1 * w1 along the shorter arc, where w0 and w1 are the weights
// a and b turned into spherical ones by polynomial arc cosine and sine;
// nearly equal quaternions blend linearly with a and b.
quaternion quaternion_slerp(float a, float b, const quaternion& q0, const quaternion& q1);
// quaternion_slerp with the weights (1 - t, t).
quaternion_wxyz quaternion_wxyz_slerp(const quaternion_wxyz& q0, const quaternion_wxyz& q1, float t);
