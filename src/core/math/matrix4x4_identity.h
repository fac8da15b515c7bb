#pragma once
// The identity transform as a constant: rows (1,0,0,0), (0,1,0,0), (0,0,1,0),
// (0,0,0,1).

#include "core/math/matrix4x4.h"

extern const matrix4x4 matrix4x4_identity;

// Copies the process-wide identity into out (the physics shapes and pools
// start from it) and returns out.
inline matrix4x4& matrix4x4_copy_identity(matrix4x4& out) { return matrix4x4_copy(out, matrix4x4_identity); }
