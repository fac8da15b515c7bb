#pragma once
// The pathfinder's obstacle manager, created by the app unless building
// packs. It knows which entity types do not count as dynamic obstacles:
// the parameter list resource "dvx_default_obstacle_list" (type 64) lists
// their type hashes.
//
// TODO(ai): what obstacles it tracks and their record are not known; it
// tracks none.

#include <cstdint>

#include "core/base/singleton.h"

class entity_base;
struct default_values;

class pathfinder_obstacle_manager : public singleton {
 public:
  pathfinder_obstacle_manager();
  ~pathfinder_obstacle_manager() override;

  // The list, fetched on first use (in the current resource context) and
  // kept; null while none is loaded.
  default_values* get_default_list();
  // The integer stored under the type hash (0 when absent); *found (when
  // given) says whether the type is listed.
  int32_t find_type(uint32_t type_hash, bool* found = nullptr);
  // True for no entity; false for a vehicle or an entity without the
  // obstacle flag (bit 7 of its flags); otherwise true when its type is
  // absent from the list and false when it is listed.
  bool is_obstacle(const entity_base* e);
  // Whether a climbing actor may hold on to the entity: true for no entity
  // (the static world); false for a vehicle or an entity without the
  // obstacle flag; otherwise true exactly when its type is listed.
  bool accepts_surface_entity(const entity_base* e);

  default_values* default_list;
};

extern pathfinder_obstacle_manager* g_pathfinder_obstacle_manager;

inline constexpr const char* pathfinder_default_obstacle_list_name = "dvx_default_obstacle_list";
