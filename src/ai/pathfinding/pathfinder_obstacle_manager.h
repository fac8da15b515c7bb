#pragma once
// The pathfinder's obstacle manager, created by the app unless building packs.
//
// TODO(ai): the obstacles it tracks.

#include "core/base/singleton.h"

class pathfinder_obstacle_manager : public singleton {
 public:
  pathfinder_obstacle_manager();
  ~pathfinder_obstacle_manager() override;
};

extern pathfinder_obstacle_manager* g_pathfinder_obstacle_manager;
