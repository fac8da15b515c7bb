#pragma once
// The identity transform as a constant: rows (1,0,0,0), (0,1,0,0), (0,0,1,0),
// (0,0,0,1).

#include "core/math/matrix4x4.h"

extern const matrix4x4 matrix4x4_identity;
