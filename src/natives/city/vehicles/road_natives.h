#pragma once
// The road natives: the road queries, the vehicle no-go zone, the vehicle
// spawn point search and making a vehicle of a depot model.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> road_natives();
