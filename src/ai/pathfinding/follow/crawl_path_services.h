#pragma once
// What the crawling and flying path updates need of the point locating and
// of the surface probes. The locating and the probes install their own; the
// defaults answer from the cells alone, with no caches and no collision.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct ai_path;
struct navmesh;
struct navmesh_cell;
class info_node;

struct crawl_path_services {
  // The hint when it holds the point, else the last of its neighbours that
  // does; the signed distance written when asked.
  // TODO(pathfinding): the refinement across surfaces.
  navmesh_cell* (*cell_locate_near)(navmesh_cell* hint, const vector3d& point, float* out_distance,
                                    const vector3d& direction, int32_t direction_mode, bool refine);
  // The cell under the point with the path's cell-test up and mode.
  // Default: the start-mode locating of path following.
  // TODO(pathfinding): the hint mode with its caches.
  navmesh_cell* (*locate_cell_with_hint)(ai_path& path, const vector3d& point, navmesh_cell* hint);
  // The goal's cell in goal mode, world up and mode 0. Default: the cell of
  // the pathfinding region that holds the point.
  // TODO(pathfinding): the goal mode with its goal location reuse.
  navmesh_cell* (*locate_goal_cell)(ai_path& path, const vector3d& point);
  // The cell of one navmesh under the point, with its distance.
  navmesh_cell* (*navmesh_locate)(navmesh* mesh, const vector3d& point, float* out_distance,
                                  const vector3d& direction, int32_t direction_mode, bool refine);
  // The cached cells of an actor's path location module. Default: none.
  // TODO(pathfinding): the path location module's lookup.
  navmesh_cell* (*path_location_find_cell)(info_node* module, const vector3d& point, float* out_distance,
                                           const vector3d& direction, int32_t direction_mode);
  // A straight walk over the start's surface reaches the target. Default:
  // the walk from the path's current cell (or the cell under the start).
  // TODO(pathfinding): the surface query's walk.
  bool (*walk_from_point)(const ai_path& path, const vector3d& start, const vector3d& target);
  // Nothing static lies between the take-off and the landing point.
  // Default: clear. TODO(pathfinding): the surface probes' step-clear test.
  bool (*probe_step_clear)(const vector3d& take_off, const vector3d& landing);
  // Moves the point onto the static surface along the direction for the
  // code. Default: the point stays. TODO(pathfinding): the surface probes'
  // transition probe.
  void (*probe_transition_surface)(vector3d& point, const vector3d& direction, int32_t code);
};

extern service_table<crawl_path_services> crawl_path;
