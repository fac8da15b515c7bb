#pragma once
// The line check the combat motion compensators make: stop at the first
// obstacle along a step, or slide a velocity along a wall just ahead. The
// segment test belongs to the collision area, above the animation area's
// reach, so it comes through this table; without it installed nothing is
// ever hit.

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct combat_collision_services {
  // The first hit of the segment from start to end with the default filters
  // (entities' geometry without capsules, the static geometry's segment
  // test), no entity left out: the hit point and the surface normal there.
  // False without a hit.
  bool (*check_line)(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal);
};
// The app installs the collision area's line check at start-up.
extern service_table<combat_collision_services> combat_collision;
