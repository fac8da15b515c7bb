/*
 * Takes obstacle records out of the navmeshes that list them and frees them. The destructor passes
 * each record through remove_record before deleting it, which reads the record's navmesh, so the
 * navmeshes must outlive the manager. The script's two functions touch neither the manager nor a
 * navmesh.
 */
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"

#include <algorithm>

#include "ai/pathfinding/navmesh/region_graph.h"
#include "common/call_log.h"

navmesh_obstacle_manager* g_navmesh_obstacle_manager = nullptr;

navmesh_obstacle_manager::navmesh_obstacle_manager() : current(nullptr) {
  platform::call_log_record("engine", "navmesh_obstacle_manager::navmesh_obstacle_manager");
}

navmesh_obstacle_manager::~navmesh_obstacle_manager() {
  platform::call_log_record("engine", "navmesh_obstacle_manager::~navmesh_obstacle_manager");
  for (navmesh_obstacle* record : obstacles) {
    // Detached before the delete, or the navmesh's list would keep a dangling pointer.
    remove_record(record);
    delete record;
  }
  // The map's pointers are not deleted: the array alone owns the records.
  obstacles_by_id.clear();
  obstacles.clear();
  obstacles.shrink_to_fit();
}

void navmesh_obstacle_manager::remove_record(navmesh_obstacle* record) {
  if (record == nullptr) return;
  if (record->mesh != nullptr && record->mesh->obstacles != nullptr) {
    navmesh_obstacle_list& list = *record->mesh->obstacles;
    auto it = std::find(list.begin(), list.end(), record);
    if (it != list.end()) list.erase(it);
  }
  record->points.clear();
  record->points.shrink_to_fit();
}

uint32_t navmesh_obstacle_manager_create_obstacle(const vector3d&, const vector3d&, const vector3d&, const vector3d&,
                                                  float, float, float) {
  return 1;
}

void navmesh_obstacle_manager_destroy_obstacle(uint32_t) {}
