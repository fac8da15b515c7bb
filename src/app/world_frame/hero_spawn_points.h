#pragma once
// The hero's spawn points: the thirteen positions of the script global
// "g_hero_spawn_points", and the one nearest a point (the spawn-point word a
// save keeps).

#include <cstdint>

#include "core/math/vector3d.h"

inline constexpr uint32_t hero_spawn_point_count = 13;

// Index of the point with the smallest squared distance; the first wins ties.
uint32_t hero_spawn_point_nearest_of(const vector3d* points, const vector3d& point);
// The same over the script global; 0 without a script manager, and 0 with
// a report when the scripts have no such variable.
uint32_t hero_spawn_point_nearest(const vector3d& point);
