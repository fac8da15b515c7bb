#include "ai/pathfinding/pathfinder_obstacle_manager.h"

#include "ai/resources/default_values.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"

pathfinder_obstacle_manager* g_pathfinder_obstacle_manager = nullptr;

pathfinder_obstacle_manager::pathfinder_obstacle_manager() {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::pathfinder_obstacle_manager");
}
pathfinder_obstacle_manager::~pathfinder_obstacle_manager() {
  platform::call_log_record("engine", "pathfinder_obstacle_manager::~pathfinder_obstacle_manager");
}

const default_values* pathfinder_obstacle_manager::get_default_list() {
  if (default_list_ == nullptr)
    default_list_ = find_default_values(compute_string_hash(pathfinder_default_obstacle_list_name));
  return default_list_;
}
