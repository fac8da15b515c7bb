#pragma once

// What the world's regions answer for the roads, the signals and the
// sidewalks (the world area installs it); regions are named by their index
// in the world's region list. Without it there are no regions, no slot holds
// a region, and the signals' update does nothing.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct road_world_services {
  uint32_t (*region_count)();
  bool (*region_contains)(uint32_t region, const vector3d& point);
  uint32_t (*region_connection_count)(uint32_t region);
  uint32_t (*region_connected)(uint32_t region, uint32_t i);
  // The region's bounds; false without a box.
  bool (*region_bounds)(uint32_t region, vector3d* min, vector3d* max);
  // The region (in the world's region list) held by each of the nine
  // loaded-region slots, or 0xffff.
  uint32_t (*loaded_region)(uint32_t slot);
  // Whether the world and its region table exist.
  bool (*world_ready)();
  // Whether the region (by its index in the region table) holds traffic-
  // light data.
  bool (*region_has_lights)(uint32_t region);
  // Shows the two lights on the region's light models of that intersection
  // size and approach (traffic_light_set_variant makes their word).
  void (*region_lights_set)(uint32_t region, uint32_t ways, uint32_t approach, int32_t main, int32_t crossing);
};
extern service_table<road_world_services> road_world;
