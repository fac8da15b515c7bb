#pragma once
// What the camera's render-data update asks of the areas above the renderer:
// the camera's view (the cameras are the hero area's), the region table and
// the hero (the world's) and the zoom map (the user interface's). The app
// installs them; without them a camera has no view and nothing is updated.

#include "core/base/service_table.h"

class camera;
class entity_base;
struct matrix4x4;
struct region;
struct vector3d;

struct camera_render_view {
  entity_base* entity;  // the camera as an entity
  const matrix4x4* world;
  float fov;   // the camera's field-of-view query
  float lens;  // its second lens value
};

struct camera_render_services {
  // False when the camera has no view to give.
  bool (*view)(camera* c, camera_render_view* out);
  // Refreshes the camera's region membership against the world's region
  // table.
  void (*refresh_regions)(camera* c);
  // The district of the world's region table that holds the point, or null.
  region* (*find_district)(const vector3d& point);
  // The user interface's zoom map exists and is active or open.
  bool (*zoom_map_open)();
};
extern service_table<camera_render_services> camera_render;
