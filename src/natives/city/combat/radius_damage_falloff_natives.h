#pragma once
// The natives that hurt everything round a point with a damage that falls
// off with distance and carries full reaction records (the advanced radius
// damage), and those that set the upper limits of an entity's hit points
// and armour.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> radius_damage_falloff_natives();
