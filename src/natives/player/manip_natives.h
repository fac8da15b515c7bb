#pragma once
// The script functions of manipulable objects: the search for the best one
// in front of a point (position, direction, the two ranges and a cone angle
// in degrees; it answers the object's entity, 0 when there is none), the
// four pick-up and put-down permissions, and the throws.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> manip_natives();
