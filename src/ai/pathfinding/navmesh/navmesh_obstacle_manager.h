#pragma once
// The navigation meshes' obstacle manager: the owner of the obstacle
// records that navmeshes list. Each record knows its navmesh (it stands in
// that navmesh's obstacle list) and owns one array. The script's obstacle
// calls reach it but record nothing, so in practice it stays empty.

#include <cstdint>
#include <map>
#include <vector>

#include "core/base/singleton.h"
#include "core/math/vector3d.h"

struct navmesh;

struct navmesh_obstacle {
  navmesh* mesh;                  // the navmesh whose obstacle list names it
  std::vector<vector3d> points;   // owned
};

class navmesh_obstacle_manager : public singleton {
 public:
  navmesh_obstacle_manager();
  // Each record in order taken out of its navmesh's list and freed; then
  // the set and the array.
  ~navmesh_obstacle_manager() override;

  // Takes the record out of its navmesh's obstacle list (the others keep
  // their order) and frees its array; the record itself stays the caller's.
  static void remove_record(navmesh_obstacle* record);

  std::vector<navmesh_obstacle*> obstacles;  // owned
  std::map<uint32_t, navmesh_obstacle*> obstacles_by_id;
  void* current;
};

extern navmesh_obstacle_manager* g_navmesh_obstacle_manager;

// The script's create_obstacle (four points, three numbers): the handle 1,
// with nothing recorded.
uint32_t navmesh_obstacle_manager_create_obstacle(const vector3d& a, const vector3d& b, const vector3d& c,
                                                  const vector3d& d, float x, float y, float z);
// The script's destroy_obstacle: changes nothing.
void navmesh_obstacle_manager_destroy_obstacle(uint32_t handle);
