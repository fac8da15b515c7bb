// Angles that relate the hero's body to what it deals with: where the
// current target or the hands' midpoint lies around the body, how the
// direction to the target compares with the travel, and the facing to turn
// onto a new up direction. The player interface's bearing operations are
// built from these.
#pragma once

#include "core/math/scalar/fast_math.h"
#include "core/math/vector3d.h"

class entity_base;

// What the bearings answer without a target.
inline constexpr float bearing_no_target = 4.712389f;

// Into [0, 2 pi) for v >= 0; a negative v gives 2 pi minus (-v mod 2 pi).
float wrap_angle(float v);
// From the y components of a and b taken as directions (without a: the
// entity's facing, without b: its up axis): the angle of (ya, yb) turned
// into a bearing, so that an angle of 0 gives 0 and pi / 2 gives 3 pi / 2.
float bearing_about(const entity_base* e, const vector3d* a, const vector3d* b);
