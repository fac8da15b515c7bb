#pragma once
// What the renderer reads of the world's regions: the world render passes'
// questions of a region, the moved entities' region refresh (run on job
// threads) and the far trees' walk of the region array. Regions are the
// world's records (above the renderer); the world installs these answers when
// it makes its region table. The defaults answer as a world without regions.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/collision/static_world/region_lists.h"

struct region;
struct subdivision_tree_header;

struct world_region_services {
  bool (*is_loaded)(const region* r);
  float (*ground_height)(const region* r);
  // The 32-bit visibility stamp the region pass writes.
  uint32_t* (*visibility_stamp)(region* r);
  // The region's bounds leaf (a box leaf node), or null.
  const void* (*bounds_leaf)(const region* r);
  // The quantised tree of the region's static leaves, or null.
  const subdivision_tree_header* (*static_leaf_tree)(const region* r);
  // The region's render data (its lego map root node), or null.
  const void* (*render_data)(const region* r);
  // The region's static meshes (entries may be null).
  uint32_t (*mesh_count)(const region* r);
  void* (*mesh)(const region* r, uint32_t index);
  // The region's lighting word (0: none) and its light grid (null: none);
  // where a district keeps either is not known, so the game answers none.
  uint32_t (*lighting_word)(const region* r);
  const void* (*light_grid)(const region* r);
  uint32_t (*connection_count)(const region* r);
  region* (*connected_region)(const region* r, uint32_t index);
  // The region's entity lock.
  recursive_lock* (*entity_lock)(region* r);
  // Calls visit(entity) for the region's entities under the ground polygon.
  void (*visit_entities_in_polygon)(region* r, const ground_polygon& polygon, subdivision_visitor& visitor);
  // The world's region map (the proximity map of region lists), or null.
  const void* (*region_map)();
  // The district holding the point (the region lock taken inside), or null.
  region* (*district_for_point)(const vector3d& point);
  // The innermost district holding the point (locked districts left out), or
  // null.
  region* (*innermost_district_for_point)(const vector3d& point);
  // The region's environment box set (an environment_box_set), or null.
  void* (*environment_boxes)(const region* r);
  // Writes at most `max` regions the sphere touches into `out`; returns how
  // many. A negative answer means "no region table": a moved entity's regions
  // stay as they are.
  int32_t (*regions_for_sphere)(const vector3d& centre, float radius, region** out, uint32_t max);
  // The region of the world's table at the index, or null.
  region* (*region_at_index)(uint32_t index);
  // The number of regions in the world's table.
  uint32_t (*region_count)();
  // A region's centre (false without a region).
  bool (*region_centre)(const region* r, vector3d* out);
};
extern service_table<world_region_services> world_regions;
