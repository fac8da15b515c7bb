#pragma once
// The cell under a walker when the path holds none, as the start mode's
// locating finds it: the current cell, the path location and its cache,
// along the path's cell-test up.

#include "core/math/vector3d.h"

struct ai_path;
struct navmesh_cell;

// The cell under the point in start mode, or null.
navmesh_cell* ai_path_locate_start_cell(ai_path& path, const vector3d& point);
