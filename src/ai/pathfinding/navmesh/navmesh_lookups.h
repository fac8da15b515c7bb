#pragma once
// Searches over one region's loaded pathfinding data shared by the path
// request, the navmesh and cell searches, the AI commands and spawning:
// connector cells on both sides of a navmesh border, cells near or far from
// a point, and the exit-cell cache. Reads only; no state of their own.

#include <cstdint>

#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/math/vector3d.h"

// The stored name hash of a world region.
void pathfind_node_get_name(const region* r, uint32_t* out);
// The stored name hash of a navmesh record (its region's).
void pathfind_node_get_name(const navmesh* mesh, uint32_t* out);

// The cell whose centroid is nearest to the point (the first of equals);
// out point its centroid. No cells: (0, 0, 0) and null.
void navmesh_nearest_cell(const navmesh* mesh, vector3d* out_point, const vector3d& point, navmesh_cell** out_cell);
// The start cell of the first connector toward (target region, target key's
// id); false (and null) when none leads there.
bool navmesh_find_connector_cell(const navmesh* mesh, const region* target_region, const navmesh* target_key,
                                 navmesh_cell** out_cell);
// The cell across the connector that leaves `cell` at the edge, or null.
navmesh_cell* navmesh_connector_target_cell(const navmesh* mesh, const navmesh_cell* cell, int32_t edge);
// The crossing of the cell's connector: portal point, the target navmesh
// and the reverse connector's start cell. Failure: (0, 0, 0) and no cell.
void navmesh_cross_connector(const navmesh* mesh, vector3d* out_point, const navmesh_cell* cell,
                             navmesh_cell** out_target_cell, navmesh** out_target_navmesh);
// The cell of the navmesh sharing most of the cell's vertices.
navmesh_cell* navmesh_best_matching_cell(const navmesh* mesh, const navmesh_cell* cell, int32_t* i, int32_t* j);
// The first floor centroid farther than d from the point, or the farthest;
// the optional distance is -1 when no cell qualifies.
void region_graph_far_floor_centroid(const ai_pf_region_graph* graph, vector3d* out_point, const vector3d& point,
                                     float d, float* out_distance);
// The navmesh whose open connector toward the region lies nearest the cell.
navmesh* region_graph_nearest_exit_navmesh(const ai_pf_region_graph* graph, const navmesh_cell* cell,
                                           const region* target_region);
// The cell (the given one first) with an open edge nearest the point.
navmesh_cell* graph_best_exit_cell(const ai_pf_region_graph* graph, const navmesh_cell* cell,
                                   const vector3d& point, int32_t* out_edge);
// The first exit-cell cache entry for the destination, under the graph's lock.
exit_cell_cache_entry* exit_cache_find(ai_pf_region_graph* graph, uint32_t destination_region_hash);
