#pragma once
// The nearest-lane search over the region lane lists, with its filters.
//
// TODO(ai): the other road queries (spots, intersections, chains, no-go
// zones, trick lines) join this file.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

// What the lane filters ask of the camera and the spectacle points, which
// the areas above install; without them nothing is in view and no spectacle
// point holds a point. TODO(ai): the in-view test over the current camera
// and the spectacle points' test, installed with the traffic frame.
struct road_query_services {
  bool (*point_in_view)(const vector3d& point);
  // Whether a spectacle point of the kind holds the point.
  bool (*spectacle_point_contains)(const vector3d& point, uint32_t kind);
};
extern service_table<road_query_services> road_queries;

// The lanes the nearest-lane search never returns.
bool lane_is_excluded(uint32_t lane);

// The lane nearest to (x, y, z) that passes the filters (null pointers turn
// a filter off), searching regions outward from the point's own; -1 when
// none does or the lanes are not ready.
int32_t find_nearest_lane(float x, float y, float z, const float* min_distance, const float* max_distance,
                          const vector3d* toward, bool avoid_visible, bool avoid_spectacle, bool allow_single,
                          bool allow_restricted);
