#pragma once
// What the pathfinder asks of the world's regions, which live in the world
// area above it. World streaming installs these at start-up; until then
// (and in tests without a region kit) there are no regions: nothing is
// found, nothing is loaded and no region carries pathfinding data.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct region;

// Region flags the pathfinder reads.
inline constexpr uint32_t pf_region_flag_locked = 0x1;         // kept out of region routes...
inline constexpr uint32_t pf_region_flag_active = 0x8;
inline constexpr uint32_t pf_region_flag_has_pathfinding = 0x400;
inline constexpr uint32_t pf_region_flag_forced = 0x20000;     // ...unless also forced

struct pf_region_services {
  // The world region with this name hash, or null.
  region* (*find_by_hash)(uint32_t name_hash);
  // Active (flag 0x8) and its pack slot loaded.
  bool (*is_loaded)(const region* r);
  // The region's graph while it is active and loaded, else null.
  void* (*get_pathfinding_data)(const region* r);
  // The pointer as it stands, loaded or not.
  void* (*pathfinding_pointer)(const region* r);
  // Sets the pointer; flag 0x400 set for a graph, cleared for null.
  void (*set_pathfinding_data)(region* r, void* graph);
  uint32_t (*flags)(const region* r);
  uint32_t (*name_hash)(const region* r);
  // The name text (path failure messages); never null.
  const char* (*name)(const region* r);
  uint32_t (*connection_count)(const region* r);
  region* (*connected_region)(const region* r, uint32_t i);
  // Empties `out`, then every region whose volume holds the point.
  void (*find_regions_at_point)(const vector3d& point, std::vector<region*>* out);
  // The eight corners of the region's box.
  void (*box_corners)(const region* r, vector3d* corners8);
};

extern service_table<pf_region_services> pf_regions;
