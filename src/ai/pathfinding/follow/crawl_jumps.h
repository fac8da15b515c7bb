#pragma once
// The slab walk of the crawl shortcut: candidate cells from the goal's cell
// across the vertical slab through the crawler, each asked for a jump.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_path;
struct navmesh_cell;

// True with the landing and take-off points and the landing cell's axis
// index when a candidate offers a jump with a clear step between them;
// gives up after 100 cells or where the walk leaves the navmesh.
bool crawl_find_jump_across_slab(ai_path& path, const vector3d& start, const navmesh_cell* start_cell,
                                 const vector3d& goal, const navmesh_cell* goal_cell, vector3d* landing,
                                 vector3d* take_off, int32_t* out_axis);
