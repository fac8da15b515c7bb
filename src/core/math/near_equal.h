// Whether two vectors or transforms are the same within a tolerance, for
// code that must not act on a change too small to matter (the hero camera
// keeps a transform unless the new one differs by more).
#pragma once

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

// The squared length of a - b over all four components is at most tol^2.
bool vector4_near(const vector4& a, const vector4& b, float tol);
// Every row of a is near the same row of b.
bool matrix4x4_near(const matrix4x4& a, const matrix4x4& b, float tol);
