#pragma once

// What the world answers for the roads, the signals, the sidewalks and the
// traffic (the app installs it in one place): its regions, named by their
// index in the world's region list; the game's camera and spectacle points;
// its clock and missions; and the making, filing and destruction of the
// traffic's entities. Without it there are no regions, no slot holds a
// region, the signals' update does nothing, there is no camera (nothing is
// in view), no spectacle point holds a point, it is noon by day and never
// in a mission, no light entity is made and the loaded regions are those
// whose collision is active.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;
struct matrix4x4;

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

  // What the lane filters ask: the current camera's world transform, or
  // null; whether a spectacle point of the kind holds the point.
  const matrix4x4* (*camera_transform)();
  bool (*spectacle_point_contains)(const vector3d& point, uint32_t kind);

  // The traffic's clock: game time in seconds (the mission manager's, the
  // light passes' time of day) and whether it is day.
  float (*game_seconds)();
  bool (*is_daytime)();
  bool (*in_mission)();

  // The traffic's entities. A light entity of the template
  // (world_create_entity_by_name), or null.
  entity_base* (*create_light_entity)(uint32_t template_hash);
  // Lets the world place the entity in the regions it overlaps.
  void (*update_entity_regions)(entity_base* e);
  // Destroys a traffic vehicle, light entity or driver (the world's entity
  // destruction).
  void (*destroy_entity)(entity_base* e);
  // The world's loaded regions (at most 9); the count written.
  uint32_t (*loaded_regions)(uint32_t* out, uint32_t capacity);
};
extern service_table<road_world_services> road_world;
