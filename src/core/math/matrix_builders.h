#pragma once
// Two pose builders kept beside the collision code: a scaled rotation from a
// quaternion at a position, and the rotation about an axis from the cosine
// and sine of its angle.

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
