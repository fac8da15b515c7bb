#pragma once
// The script functions of the city's named lights: read and change a
// light's position, direction, intensity and colour by its upper-case name,
// or swing it round a point. A name no light near the camera carries reads
// as the defaults (0, 0, 1), (0, 0, 1), -1 and (1, 1, 1) and changes
// nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> named_light_natives();
