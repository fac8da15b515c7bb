#pragma once
// The pathfinder's obstacle manager, created by the app unless building packs.
//
// TODO(ai): the obstacles it tracks.

#include "core/base/singleton.h"

struct default_values;

// The parameter list resource (type 64) that names the entity types the
// navmesh lookups treat as obstacles by default.
inline constexpr const char* pathfinder_default_obstacle_list_name = "dvx_default_obstacle_list";

class pathfinder_obstacle_manager : public singleton {
 public:
  pathfinder_obstacle_manager();
  ~pathfinder_obstacle_manager() override;

  // The default obstacle list, looked up in the current resource context on
  // first use and kept from then on; null (and asked again next time) while
  // no loaded pack holds it.
  const default_values* get_default_list();

 private:
  const default_values* default_list_ = nullptr;
};

extern pathfinder_obstacle_manager* g_pathfinder_obstacle_manager;
