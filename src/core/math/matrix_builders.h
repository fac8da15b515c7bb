#pragma once
// Small pose builders shared across the game: a scaled rotation from a
// quaternion at a position, the rotation about an axis from the cosine and
// sine of its angle, the rotation of a rotation vector, a view matrix from
// eye, target and up, and a po from a yaw angle and a position.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"

// Rotation rows of the quaternion each times the scale; position row
// (position, 1).
matrix4x4& matrix_from_quaternion_scale(matrix4x4& out, const vector3d& position, const quaternion_wxyz& q,
                                        float scale);
// Rodrigues' form about the unit axis, laid out as the column-vector
// matrix of the angle whose cosine and sine are given, so that a row vector
// times it turns by minus that angle (as set_rotation_about_axis does);
// position row (0, 0, 0, 1).
matrix4x4& matrix_axis_rotation(matrix4x4& out, const vector3d& axis, float c, float s);

// The rotation of the rotation vector v (an angular velocity times a time
// step): about v / |v| by the angle -|v| as matrix4x4_from_axis_angle takes
// it (a row +x turned about +z by a quarter goes to -y). The rockets, the
// basic physical driver and the simple rotators all turn through this one
// routine so they agree on the sense. The zero vector gives the identity;
// position row (0, 0, 0, 1).
matrix4x4& rotation_from_vector(matrix4x4& out, const vector3d& v);

// The inverse of the po standing at eye with its z axis toward target and
// its y axis as near up as it can be. Eye on target looks along +z; an up
// along the view (or zero) is replaced by some axis perpendicular to it.
matrix4x4& view_matrix_look_at(matrix4x4& out, const vector3d& eye, const vector3d& target, const vector3d& up);

// diag(x, y, z) in rows 0-2, row 3 (0, 0, 0, 1).
matrix4x4& scale_matrix(matrix4x4& out, float x, float y, float z);

// A placement by yaw: the first word is not read here.
struct yaw_placement {
  uint32_t unused;
  float yaw;
  float x, y, z;
};

// x axis (cos yaw, 0, sin yaw), y axis up, z axis (-sin yaw, 0, cos yaw),
// position (x, y, z); the sine and cosine come from vector4_cos.
matrix4x4& po_from_yaw(const yaw_placement& record, matrix4x4& out);
