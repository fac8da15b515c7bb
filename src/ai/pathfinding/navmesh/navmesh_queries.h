#pragma once
// Point queries over the loaded navmeshes: whether a point stands on a cell,
// which cell of a navmesh or of a region lies under a point, the nearest
// point of a cell, whether two cells are one surface, and whether a straight
// walk over the cells of one surface reaches a point. Pure reads of loaded
// data, on any thread. Missing data (a region not loaded or without
// pathfinding data, a navmesh without cells, a cell without a navmesh)
// answers false, none or the neutral output, without a report.
//
// The direction and mode of the cell tests: mode 1 asks that the cell's axis
// normal agree with the direction (dot at least 0.7); any other mode asks
// nothing of it. Plain queries pass world up and mode 0.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_pf_region_graph;
struct navmesh;
struct navmesh_cell;
struct region;

inline constexpr vector3d world_up{0.0f, 1.0f, 0.0f};

// Whether the point stands over the cell: within 600 of its plane and at
// most 1.0 behind it, on the line along the plane normal that meets the
// triangle. The signed distance from the plane (positive on the walkable
// side) is written when asked and the direction test passed. A cell marked
// unusable (a degenerate triangle) contains nothing and lies FLT_MAX away.
bool cell_contains_point(const navmesh_cell* cell, const vector3d& point, float* signed_distance,
                         const vector3d& direction, int32_t mode);
// The point itself when accept_inside and the cell contains it; else the
// nearest point of the cell's edges, measured in the plane that drops the
// cell's axis (an earlier edge wins a tie).
vector3d cell_closest_point(const navmesh_cell* cell, const vector3d& point, bool accept_inside);
// Over the cell: the signed plane distance (down to -1.0), *over set. Else
// the distance to the nearest edge point plus the plane distance, *over
// cleared. FLT_MAX for an unusable cell.
float cell_distance_to_point(const navmesh_cell* cell, const vector3d& point, bool* over);
// Where the segment a-b enters and leaves the cell, in the plane that drops
// the cell's axis: an end over the cell is its own entry or exit, edge
// crossings fill the rest. True when both were found.
bool cell_clip_segment(const navmesh_cell* cell, const vector3d& a, const vector3d& b, vector3d* entry,
                       vector3d* exit);
// Same navmesh, in a loaded region, normals within about 45 degrees and the
// centroid of b within about 8.6 degrees of a's plane seen from a's centroid.
bool cells_on_same_surface(const navmesh_cell* a, const navmesh_cell* b);
// The cell's axis normal toward (+1) or away from (-1) the surface, by the
// crawling transition code; zero for codes that name no side.
vector3d cell_transition_side_vector(const navmesh_cell* cell, int32_t transition_code);

// The cell of the navmesh the point stands over (the smallest signed
// distance wins, so a face just above the point beats one below it), with
// the kind mask when use_mask. Found: the cell, and its distance in both
// best outputs. Not found: null, both best outputs FLT_MAX, and, when
// nearest_navmesh is asked, the cell whose boundary lies horizontally
// nearest (x^2 + z^2 of the offset into best_value). Any output may be null.
bool navmesh_find_cell(const navmesh* mesh, const vector3d& point, navmesh_cell** out_cell, const vector3d& direction,
                       int32_t mode, const navmesh** nearest_navmesh, navmesh_cell** nearest_cell, float* best_value,
                       float* best_distance, bool use_mask, uint32_t mask);
// The same over every navmesh of a region's data, in stored order (a later
// one wins only when strictly nearer); the navmesh or null, with its cell
// and distance (null and 0 when nothing was found).
navmesh* region_data_find_cell(const ai_pf_region_graph* graph, const vector3d& point, navmesh_cell** out_cell,
                               const vector3d& direction, int32_t mode, float* out_distance, bool use_mask,
                               uint32_t mask);
// The region with pathfinding data that holds the point; of several, the
// one the point lies deepest in (farthest from its box's nearest side face).
region* find_pathfinding_region(const vector3d& point);
// The nearest point of the navigation cells of the loaded region that holds
// the point (searched over every navmesh of its data): the point itself
// when it stands over a usable cell along the direction, or when no loaded
// region with pathfinding data holds it or its data has no usable cell.
vector3d closest_point_on_navigation(const vector3d& point, const vector3d& direction);

// A straight walk from start toward target over neighbouring cells of the
// start cell's surface (found under start when none is given): true, with
// the cell under the target, when it gets there within 100 steps without
// turning onto another surface.
bool walk_cells_toward_point(const vector3d& start, const vector3d& target, const navmesh_cell* start_cell,
                             const vector3d& direction, int32_t mode, const navmesh_cell** end_cell);
