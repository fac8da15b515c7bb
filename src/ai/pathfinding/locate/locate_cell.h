#pragma once
// Turning points into cells. A walker's request first tries what it knows
// already: the cell it found last time, the cells its actor's path location
// module cached, and the neighbours of such a hint cell. Only when these
// fail does it search the navmeshes of the region holding the point.
// Crawlers standing where two surfaces meet may lie nearer to a cell of the
// other surface than to the one found first; a refinement walks across.
//
// Missing data (no region, no graph, a region not loaded, no cell) answers
// none or false. The walks over cells stop after 1001 cells.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_path;
struct navmesh;
struct navmesh_cell;
struct region;
class info_node;
class path_location_inode;

// Mode bits of ai_path_locate_cell.
inline constexpr uint32_t locate_start = 0x01;     // the current cell, the path location and its allowance
inline constexpr uint32_t locate_target = 0x02;    // the target location
inline constexpr uint32_t locate_goal = 0x04;      // the goal location, its allowance, the followed actor's cache
inline constexpr uint32_t locate_hint = 0x08;      // the cell the caller passes
inline constexpr uint32_t locate_store = 0x10;     // write the result back into the path
inline constexpr uint32_t locate_no_reuse = 0x20;  // goal mode: no hand-back of this frame's goal cell

// Request flag: the goal is the goal location's cached cell, which no
// longer holds the goal point but lies nearer than anything found.
inline constexpr uint32_t path_request_goal_from_cache = 0x1000;

// Walks stop after this many cells.
inline constexpr uint32_t locate_walk_limit = 1001;

// The cell under the point by the mode's hints and caches (see the .cpp);
// its navmesh, or null. `out_cell` and `out_distance` may be null.
navmesh* ai_path_locate_cell(ai_path* path, uint32_t mode, const vector3d& point, navmesh_cell* hint,
                             navmesh_cell** out_cell, const vector3d& direction, int32_t direction_mode,
                             float* out_distance, bool use_mask, uint32_t mask);
// The start's cell (stored as the current cell) and region, the goal's
// region, and, when both lie in one region, the goal's cell (stored as the
// goal location); a goal in another region becomes the goal location.
void ai_path_locate_start(ai_path* path, const vector3d& start, region** start_region, region** goal_region,
                          navmesh_cell** start_cell, navmesh_cell** goal_cell);
// The hint mode with the path's cell-test up and mode.
navmesh_cell* ai_path_locate_cell_with_hint(ai_path* path, const vector3d& point, navmesh_cell* hint);

// The hint when it holds the point, else the last of its loaded neighbours
// that does; refined across surfaces when asked.
navmesh_cell* cell_locate_near(navmesh_cell* hint, const vector3d& point, float* out_distance,
                               const vector3d& direction, int32_t direction_mode, bool refine);
// The cell of the navmesh under the point (refined when asked); when there
// is none, the nearest navmesh and cell the search reported.
navmesh* navmesh_locate(navmesh* mesh, const vector3d& point, navmesh_cell** out_cell, const vector3d& direction,
                        int32_t direction_mode, float* out_distance, bool refine, bool use_mask, uint32_t mask);
// A cell of another surface within reach of c0 (its signed distance d0 + 1)
// that holds the point more closely, else c0.
navmesh_cell* cell_refine_across_surfaces(navmesh_cell* c0, float d0, const vector3d& point, float* out_distance,
                                          const vector3d& direction, int32_t direction_mode);
// From x over neighbours of its own orientation whose shared edge lies
// within `limit` of the point, the first cell holding the point, or null.
navmesh_cell* cell_walk_to_point(navmesh_cell* x, float limit, const vector3d& point, float* out_distance,
                                 const vector3d& direction, int32_t direction_mode);

// The module's cached cells (current first) and their neighbours, then, when
// allowed, the region search (which restarts the full-relocation timer).
navmesh_cell* path_location_find_cell(path_location_inode* module, const vector3d& point, float* out_distance,
                                      bool update_cache, const vector3d& direction, int32_t direction_mode,
                                      bool region_fallback, bool skip_cache);
// The per-frame relocation at the owner actor's position.
void path_location_relocate(path_location_inode* module, float dt);
// Whether the point stands on the actor's navmesh; on a wall cell near one
// open edge it is moved one unit inside (out_point, which may be null).
bool path_location_point_on_navmesh(path_location_inode* module, const vector3d& point, const vector3d& direction,
                                    vector3d* out_point, int32_t direction_mode);

// Goal cells handed back at once in their own frame that the full locate
// then replaced (a debugging count over all paths).
uint32_t locate_goal_reuse_misses();
