#pragma once
// The blend of two points that the tentacle code snaps to its ends.

#include "core/math/vector3d.h"

// a + (b - a) x t in single precision, snapped to the end points: t below
// 0.0001 gives a exactly and t above 0.9999 gives b exactly, so a blend that
// has all but finished lands on its target without a rounding residue.
vector3d& vector3d_lerp_snapped(vector3d& out, const vector3d& a, const vector3d& b, float t);
