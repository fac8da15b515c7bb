#pragma once
// A headless run's walk: once the hero has been placed, it is moved each
// world frame along a path, from its first point to the last at a steady
// speed, and stays on the last point. Each time the district under it
// changes a line says which ("hero region: NAME", or "(none)").

#include <vector>

#include "core/math/vector3d.h"

class world;

// The path (each point's y is kept as given) and its speed in units a
// second (an empty path: no walk). Starts over.
void demo_walk_set(const std::vector<vector3d>& points, float speed);
// Holds the walk back for `seconds` of world time after the hero is placed,
// so that the pad moves him until then (a longer scripted play fights at
// the start before it walks).
void demo_walk_set_wait(float seconds);
// One world frame of the walk: nothing without a path, a hero, or before
// the hero is placed.
void demo_walk_step(world* w, float dt);
