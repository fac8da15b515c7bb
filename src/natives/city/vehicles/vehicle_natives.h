#pragma once
// The vehicle's own entity natives: its type tests, model, breakable parts,
// mass and crash-damage ramps, dimensions and body velocities, physics
// switch and condition. Every one first asks that the entity is a vehicle;
// otherwise a setter does nothing and a getter answers 0 or the origin.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> vehicle_natives();
