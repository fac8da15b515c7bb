#pragma once
// What the crawling and flying path updates need of the point locating and
// of the surface probes. In force: the locating's and the probes' own
// operations; tests install fakes over them (a wall in the way, a point
// that no cell holds).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct ai_path;
struct navmesh;
struct navmesh_cell;
class info_node;

struct crawl_path_services {
  // The hint when it holds the point, else the last of its neighbours that
  // does, refined across surfaces when asked; the signed distance written
  // when asked (cell_locate_near).
  navmesh_cell* (*cell_locate_near)(navmesh_cell* hint, const vector3d& point, float* out_distance,
                                    const vector3d& direction, int32_t direction_mode, bool refine);
  // The cell under the point in hint mode, with the path's cell-test up and
  // mode (ai_path_locate_cell_with_hint).
  navmesh_cell* (*locate_cell_with_hint)(ai_path& path, const vector3d& point, navmesh_cell* hint);
  // The goal's cell in goal mode, world up and mode 0, with the reuse of
  // this frame's goal cell (ai_path_locate_cell).
  navmesh_cell* (*locate_goal_cell)(ai_path& path, const vector3d& point);
  // The cell of one navmesh under the point, with its distance; the
  // nearest cell when none holds it (navmesh_locate).
  navmesh_cell* (*navmesh_locate)(navmesh* mesh, const vector3d& point, float* out_distance,
                                  const vector3d& direction, int32_t direction_mode, bool refine);
  // The cached cells of an actor's path location module, its cache left as
  // it was (path_location_find_cell).
  navmesh_cell* (*path_location_find_cell)(info_node* module, const vector3d& point, float* out_distance,
                                           const vector3d& direction, int32_t direction_mode);
  // A straight walk over the start's surface reaches the target
  // (ai_path_walk_from_point).
  bool (*walk_from_point)(const ai_path& path, const vector3d& start, const vector3d& target);
  // Nothing static lies between the take-off and the landing point
  // (probe_step_clear).
  bool (*probe_step_clear)(const vector3d& take_off, const vector3d& landing);
  // Moves the point onto the static surface along the direction for the
  // code (probe_transition_surface).
  void (*probe_transition_surface)(vector3d& point, const vector3d& direction, int32_t code);
};

extern service_table<crawl_path_services> crawl_path;
