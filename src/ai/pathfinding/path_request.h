#pragma once
// Path requests: a walk from one point to another turned into routes on the
// three levels of the pathfinding data. The region route is found at once;
// the navmesh route of the region the walker is in and the cell route of the
// navmesh it is in are made stage by stage, each when the walker has used up
// the one before (the point stepping asks for them). Every route is the
// result list of an A* search, goal first: the back is the next to reach.
//
// A request reports only through the path: its status (0 OK, 1 failed), its
// message and its request flags. When partial routes are allowed (traversal
// flag 0x800) a failed search walks to the node that came closest. A walk
// inside one region whose navmeshes are joined only through a neighbour
// region is recovered by a detour through that neighbour.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

struct ai_path;
struct ai_pf_region_graph;
struct navmesh;
struct navmesh_cell;
struct region;

// Traversal flags of a path (from its owner's locomotion).
inline constexpr uint32_t path_traversal_partial_routes = 0x800;
inline constexpr uint32_t path_traversal_no_search = 0x100000;

// Request flags (cleared by every request).
inline constexpr uint32_t path_request_no_start_region = 0x1;
inline constexpr uint32_t path_request_no_end_region = 0x2;
inline constexpr uint32_t path_request_no_start_navmesh = 0x4;
inline constexpr uint32_t path_request_no_end_navmesh = 0x8;
inline constexpr uint32_t path_request_navmesh_unloaded = 0x10;
inline constexpr uint32_t path_request_search_failed = 0x20;
inline constexpr uint32_t path_request_navmesh_split = 0x40;
inline constexpr uint32_t path_request_region_search_failed = 0x80;
inline constexpr uint32_t path_request_partial = 0x100;
inline constexpr uint32_t path_request_partial_cells = 0x200;
inline constexpr uint32_t path_request_partial_navmeshes = 0x400;
inline constexpr uint32_t path_request_exit_cell_route = 0x2000;
// A stage failed without a message because data it needed went away (a
// region unloaded, a cell of another region): the walk cannot go on though
// the status still reads 0.
inline constexpr uint32_t path_request_stage_lost = 0x4000;

inline constexpr const char* path_recovered_message = "recovered from failed pathfind with multi_region path";

// Starts a request on the path (the result is in its fields): the points,
// the owner binding, the start and goal cells, the region route and the
// first cell stage, and the first point for a walker on no layer.
void path_request_compute(ai_path& path, uint32_t owner_handle, const vector3d& start, const vector3d& goal,
                          uint8_t simple_stepping, uint8_t reset);
// A whole request on a temporary path without owner, stepped until every
// route is used up: false as soon as it fails.
bool can_path_between_points(const vector3d& start, const vector3d& goal);

// The stages, in the order a walk meets them.
bool ai_path_find_region_route(ai_path* path, navmesh_cell* start_cell, region* start_region, region* goal_region,
                               const vector3d& start_point);
bool ai_path_advance_navmesh_stage(ai_path* path);
bool ai_path_find_navmesh_route(ai_path* path, navmesh* start, navmesh* goal, std::vector<navmesh*>* out);
// True when a cell route is available (made now when the last was used up).
bool ai_path_advance_cell_stage(ai_path* path);
bool ai_path_find_cell_route(ai_path* path, navmesh_cell* start, navmesh_cell* goal, std::vector<navmesh_cell*>* out,
                             navmesh* mesh);
// The detour [R, C, R] through a neighbour C with more than one connector
// into R from whose navmeshes the goal navmesh (key of `goal_key`) is reached.
bool ai_path_recover_through_neighbour_region(ai_path* path, region* r, const navmesh* goal_key);

// The cell of the navmesh whose connector toward (region, navmesh id) is
// crossed most cheaply on the way from `from` to `to`; without such a
// connector, the region's exit cache. Its edge in out_edge.
navmesh_cell* find_exit_cell(navmesh* mesh, uint32_t region_hash, uint32_t navmesh_id, bool match_id,
                             const vector3d& from, const vector3d& to, int32_t* out_edge);
// The graph's exit cell toward the destination region: from the cache, or
// the best open-edged cell for the point (then cached).
navmesh_cell* exit_cache_find_or_add(ai_pf_region_graph* graph, uint32_t destination_region_hash,
                                     navmesh_cell* hint, const vector3d& point, int32_t* out_edge);
// True when more than one connector of the graph leads into the region
// without forbidding the region search; the navmeshes owning them listed
// (one entry per connector) when asked.
bool region_graph_count_connections(const ai_pf_region_graph* graph, const region* r, std::vector<navmesh*>* out);
// Whether a connector of the navmesh leads to a navmesh from which a search
// reaches the goal's key (or, direct only, names that key itself).
bool navmesh_reaches(const navmesh* mesh, const navmesh* goal_key, bool direct_only);
bool navmesh_search_reaches(navmesh* mesh, const navmesh* goal_key);

// The lock every region search of every request runs under.
recursive_lock& region_search_lock();
