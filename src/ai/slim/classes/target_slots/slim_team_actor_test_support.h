// Test support for the classes that search the team lists: an actor of a
// team placed by coordinates, as every base filter sees a live member:
// visible, its core alive, a damage interface with 10 hit points (of -100 to
// 100).
#pragma once

#include <cstdint>

#include "ai/slim/runtime/controller_test_support.h"
#include "core/math/vector3d.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"

namespace slim_test {

inline void place_team_actor(slim_actor& s, uint32_t team, const vector3d& at) {
  s.a.core->team = team;
  s.a.core->alive = 1;
  s.a.flags |= entity_base::flag_visible;
  s.a.set_abs_position(at);
  if (s.a.interfaces == nullptr) s.a.interfaces = new entity_interface_table();
  auto* d = new damage_interface();
  interface_table_insert(s.a.interfaces, d);
  d->owner = &s.a;
  d->hit_points.minimum = -100;
  d->hit_points.maximum = 100;
  d->hit_points.current = 10;
}

}  // namespace slim_test
