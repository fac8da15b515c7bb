#pragma once
// Three small numeric routines the physics and the hero's swing states share:
// a rigid transform expressed in another's frame, the product of two
// rotations, and the part of a vector across a direction. Every dot product
// is summed in double precision and the result stored as a float, so the
// answers do not depend on the order the compiler picks for the sums.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// The child transform in the parent's frame: child x inverse(parent). The
// parent must be rigid (unit, mutually perpendicular axes), its inverse
// rotation being its transpose. out's w column is (0, 0, 0, 1). out may be
// child or parent.
matrix4x4& transform_relative_to(matrix4x4& out, const matrix4x4& child, const matrix4x4& parent);

// out's three axis rows := b's rotation followed by a's (row i is b's row i
// dotted with a's columns 0-2), w 0. out's position row is not written: the
// caller fills it. out may be a or b.
void rotation_product(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);

// v without its part along the unit vector d: v - d (v . d).
vector3d& vector_reject(vector3d& out, const vector3d& v, const vector3d& d);
