#pragma once
// The road-line searches for vehicle chases: the crossing line at the next
// intersection ahead (crossfire), the sweep along a street and back
// (aircraft), a new route ahead (trick line) or the one a vehicle follows,
// and the intersections at the ends of the road nearest a point. Points are appended to the script's array in order,
// never cleared first; without a road network nothing is appended.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> road_line_natives();
