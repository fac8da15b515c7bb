#include "ai/pathfinding/pathfinder_obstacle_manager.h"

#include "common/call_log.h"

pathfinder_obstacle_manager* g_pathfinder_obstacle_manager = nullptr;

pathfinder_obstacle_manager::pathfinder_obstacle_manager() {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::pathfinder_obstacle_manager");
}
pathfinder_obstacle_manager::~pathfinder_obstacle_manager() {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::~pathfinder_obstacle_manager");
}
