#pragma once
// What stepping along a path needs of the path request and of the point
// locating: the next stage of the cell route when the current one is used
// up, and the cell under the walker when the path holds none: the path
// request's stages and the locating; tests may swap them out.

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct ai_path;
struct navmesh_cell;

struct path_follow_services {
  // True when a cell route is available, made from the next navmesh (and
  // region) when the current one is used up.
  bool (*advance_cell_stage)(ai_path& path);
  // The cell under the point in start mode, or null.
  navmesh_cell* (*locate_start_cell)(ai_path& path, const vector3d& point);
};

extern service_table<path_follow_services> path_follow;
