#pragma once
// The scripts' questions of named path graphs (node counts, the node nearest
// a point, a node's position and edge count, the nearest point on the
// graph's edges) and of the navigation (whether a path joins two points).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> path_graph_natives();
