#pragma once
// The pathfinding natives: opening and closing a region's switchable
// connectors, and the obstacle calls, which the navmesh obstacle manager
// answers without recording anything.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> pathfinding_natives();
