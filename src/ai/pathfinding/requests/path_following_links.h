#pragma once
// The path's own operations that locating and the path requests call:
// binding the path to its owner, resetting its steering, setting its target
// point and goal cell, the path location of the actor it follows, and the
// point stepping along its routes. They belong to the path object and its
// following code; the request reaches them through this one table so that
// both sides are built and tested on their own.
//
// The owner binding, steering reset, target point, goal cell, followed
// path location and the point stepping are ai_path's own operations.
// Priming the current cell and the steering update are the path's own too.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct ai_path;
struct navmesh_cell;
class info_node;

struct path_following_links {
  // Binds the path to the owner entity (handle 0 for none): path location,
  // crawl layer, layer kind and traversal flags from the owner's locomotion.
  void (*bind_owner)(ai_path* path, uint32_t owner_handle);
  // Clears the steering state and the path location's cache.
  void (*reset_steering)(ai_path* path);
  void (*set_target_point)(ai_path* path, const vector3d& point, const vector3d& from, bool direct);
  // Cell given: goal location (cell, 3), the allowance, and with stamp the
  // goal time := the frame number; null: goal location none, goal time 0.
  void (*set_goal_cell)(ai_path* path, navmesh_cell* cell, float allowance, bool stamp);
  // The path location module of the actor the owner follows, or null.
  info_node* (*followed_path_location)(const ai_path* path);
  // Hands out the next point for a walker at `position`; asks for the next
  // cell stage when the cell route is used up.
  void (*get_next_point)(ai_path* path, const vector3d& position);
  void (*prime_current_cell)(ai_path* path, const vector3d& position);
  void (*update_steering)(ai_path* path, const vector3d& position, bool first_call);
};

extern service_table<path_following_links> path_following;
