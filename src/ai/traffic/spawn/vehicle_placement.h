#pragma once
// Putting a vehicle where a script or traffic wants it: exactly at a point
// (optionally facing another), on the road near a point, or on a lane that
// leads to a goal at a given road distance from it.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

inline constexpr uint32_t place_flag_on_road = 0x1;
inline constexpr uint32_t place_flag_avoid_view = 0x2;
inline constexpr uint32_t place_flag_facing = 0x4;
inline constexpr uint32_t place_flag_distances = 0x8;
inline constexpr uint32_t place_flag_avoid_spectacle = 0x10;
inline constexpr uint32_t place_flag_single_lane = 0x20;

bool place_vehicle(entity_base* vehicle, const vector3d& position, const vector3d& facing, float min_distance,
                   float max_distance, uint32_t flags);
bool place_vehicle_for_goto(entity_base* vehicle, const vector3d& goal, float radius, float min_road_distance,
                            float max_road_distance, uint32_t flags);
// Walks back along the lanes that lead to the goal, nearest road distance
// first by arrival, for a clear spot strictly between the two distances.
bool find_vehicle_goto_spot(matrix4x4& out, const vector3d& goal, float radius, float spacing,
                            float min_road_distance, float max_road_distance, bool avoid_visible,
                            bool avoid_spectacle, bool allow_single, bool allow_restricted);
