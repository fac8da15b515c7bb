#pragma once
// The scripts' questions about the world around a point: where a segment
// crosses a sphere, which way the surface near a point faces, where a sphere
// must go to be free, whether a sphere is on screen or seen, which district
// holds a point; and the hero's move to a point.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> world_query_natives();
