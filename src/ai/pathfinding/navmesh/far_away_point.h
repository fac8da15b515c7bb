#pragma once
// A far point of the navigation meshes around a position: the behaviour
// commands send an actor there to get away. A pure read of loaded data, on
// any thread.

#include "core/math/vector3d.h"

// Over the floor navmeshes of the path region holding the position (those
// whose first cell is of kind 0; cells that failed their load checks
// skipped): the first cell centroid farther than
// `distance` from the position when `distance` > 0, else the farthest one.
// False, with out and found_distance untouched, when no region with
// loaded pathfinding data holds the position or its meshes have no usable
// cell. found_distance may be null.
bool find_far_away_point(vector3d& out, const vector3d& position, float distance, float* found_distance);
