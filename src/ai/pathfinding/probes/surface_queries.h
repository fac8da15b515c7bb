#pragma once
// What behaviour senses, commands, locomotion states and scripts ask about
// the walkable surfaces: whether a point lies on the same surface as a cell,
// another point or the hero; which cell lies under a point; the nearest
// walkable point; a point of the region far from a target; a wall or
// ceiling point of the hero's navmesh; how near a point is to the end of a
// path; and whether a straight walk from a point reaches a target over a
// path's cells. Reads of loaded data only; a region that is missing, not
// loaded or without pathfinding data gives each query's failure answer,
// without a report.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_path;
struct navmesh;
struct navmesh_cell;

// Whether a cell lies under the point and is on one surface with the cell.
bool point_on_same_surface_as_cell(const navmesh_cell* cell, const vector3d& point);
// Whether b lies on the surface of the cell under a.
bool dvx_is_same_surface(const vector3d& a, const vector3d& b);
// Whether the point lies on the surface of the cell the hero's path
// location holds; false while it holds none.
bool dvx_is_same_surface_as_hero(const vector3d& point);
// The cell under the point (with the direction and mode of the cell
// tests), or null; its navmesh goes to out_navmesh when asked.
navmesh_cell* target_on_surface(const vector3d& point, const vector3d& direction, int32_t mode,
                                navmesh** out_navmesh);
// The point moved onto the navmesh under it: itself when it stands over
// the cell found, else the nearest point of that cell's edges. out_point is
// always written (the point itself on failure); false, with out_navmesh
// null, when no cell lies under the point. The kind mask applies when
// use_mask.
bool snap_point_to_navmesh(const vector3d& point, vector3d* out_point, navmesh** out_navmesh,
                           navmesh_cell** out_cell, const vector3d& direction, int32_t mode, bool use_mask,
                           uint32_t mask);
// The floor centroid of the target's region farther than the wanted
// distance from it (the first found), else the farthest; the zero vector
// and -1 when the target lies in no region with pathfinding data.
vector3d far_point_from_target(const vector3d& target, float wanted_distance, float* out_distance);
// A random wall or ceiling cell centroid of the hero's navmesh that does
// not face like the cell the hero stands on. Only the first k cells (k
// drawn below the navmesh's cell count) are candidates, so a navmesh of one
// cell never answers.
bool get_point_on_same_navmesh_as_hero(vector3d* out_point);

// The cell the hero's path location module holds in its current slot, or
// null (no hero core, no module, a slot out of range or an empty one).
const navmesh_cell* hero_located_cell();

// The path queries of locomotion states (members of the path in all but
// name: the path object's own file is the path operations').
// Whether the point lies within the radius of the path's end: measured
// straight to the segment goal while routes above cells remain, else
// judged against the far cell of the corridor.
bool ai_path_goal_within(const ai_path& path, const vector3d& point, float radius);
// A straight walk from start to target over the cells of the start's
// surface (walk_cells_toward_point), starting at the path's own cell under
// start when it has one: its current cell, then its cell route from the
// walker's end.
bool ai_path_walk_from_point(const ai_path& path, const vector3d& start, const vector3d& target,
                             const navmesh_cell** out_end_cell);
// The path's target point, moved onto the goal cell's plane while the path
// steers to a goal cell.
vector3d ai_path_get_goal(const ai_path& path);

// The script functions dvx_is_same_surface and dvx_is_same_surface_as_hero
// answer through these.
