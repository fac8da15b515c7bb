#pragma once
// The navigation meshes' obstacle manager: an empty list, an empty ordered
// map and a null pointer when created; its destructor frees both.
//
// TODO(ai): what the list and the map hold, and the pointer's object.

#include <cstdint>
#include <map>
#include <vector>

#include "core/base/singleton.h"

class navmesh_obstacle_manager : public singleton {
 public:
  navmesh_obstacle_manager();
  ~navmesh_obstacle_manager() override;

  std::vector<void*> obstacles;
  std::map<uint32_t, void*> obstacles_by_id;
  void* current;
};

extern navmesh_obstacle_manager* g_navmesh_obstacle_manager;
