#pragma once
// The "peds_" script functions of the ped manager and the spawn searches:
// handing a ped to the pool, ped values, finding and clearing peds, the ped system's switch and
// limits, the radii, the sidewalk spawn-point searches and the spawn point
// near a point. Positions handed back to scripts are raised one unit.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ped_natives();
