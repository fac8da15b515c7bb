#pragma once
// The hero's target searches: the focus, lock and side targets of the
// lock-on, and the air targets (the enemy above, the landing target and the
// jump assist's web target). They are operations of the hero interface
// (hero/player/quellan_dvx_player_interface.h); their bodies and numbers are
// in hero_target_searches.cpp. Every search that asks the best-target query
// (hero/player_interface/searches/target_list_search.h) holds the AI list's lock
// from before its first query to after its last, and lets go of it on every
// path out, a throw included.
//
// What the searches ask of the AI beside the AI list, which the AI
// installs. The defaults find nothing (recorded while the frame trace is
// on: they run every frame).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;

struct hero_search_services {
  // The nearest live registered entity closer than the radius to the
  // position, or null; takes the registry's own lock inside. TODO(ai): which
  // entities enter the list of registered entities, and how one says it is
  // unavailable, is not known, so the default finds none.
  entity_base* (*find_nearest_registered_entity)(const vector3d& position, float radius);
  // The registered entity that the best-target scoring (team 20) puts first
  // from the searcher along the direction, or 0. The six numbers are the
  // near and far distance, the lower and upper height, the cone's cosine and
  // the elevation limit. TODO(ai): no list of registered entities, as above.
  entity_handle (*find_best_registered_entity)(entity_base* searcher, const float numbers[6], uint32_t flags,
                                               const vector3d& direction);
  // The pole search round a point: true with the midpoint of the two end
  // points of a live pole within the radius.
  bool (*find_pole_midpoint)(entity_base* hero, const vector3d& point, float radius, vector3d* midpoint);
};
extern service_table<hero_search_services> hero_search_world;

// The flag words of the best-target queries.
inline constexpr uint32_t hero_air_target_flags = 0x10011;
inline constexpr uint32_t hero_jump_assist_flags = 0x50051;
inline constexpr uint32_t hero_lock_on_flags = 0x11500d1;
inline constexpr uint32_t hero_side_target_flags = 0x50011;
// While the attack has this much of timer b left, the side-target search
// keeps the lock target it has.
inline constexpr float hero_lock_keep_attack_time = 0.003f;
