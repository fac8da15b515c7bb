/*
 * Defines the global pointer, null at the start, and logs construction and destruction; objects
 * the containers point to are not deleted.
 */
#include "ai/pathfinding/navmesh_obstacle_manager.h"

#include "common/call_log.h"

navmesh_obstacle_manager* g_navmesh_obstacle_manager = nullptr;

navmesh_obstacle_manager::navmesh_obstacle_manager() : current(nullptr) {
  platform::call_log_record("engine", "navmesh_obstacle_manager::navmesh_obstacle_manager");
}
navmesh_obstacle_manager::~navmesh_obstacle_manager() {
  platform::call_log_record("engine", "navmesh_obstacle_manager::~navmesh_obstacle_manager");
}
