#pragma once
// The script function that finds the best manipulable object in front of a
// point: position, direction, the two ranges and a cone angle in degrees;
// it answers the object's entity (0 when there is none).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> manip_natives();
