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
// What the hero's searches ask of the world they search (the AI's
// registered entities and poles beside the AI list, the anchor searches'
// world, the common damageable-entity search) are members of hero_world
// (hero/interface/hero_world.h).

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "hero/interface/hero_world.h"

class entity_base;


// The flag words of the best-target queries.
inline constexpr uint32_t hero_air_target_flags = 0x10011;
inline constexpr uint32_t hero_jump_assist_flags = 0x50051;
inline constexpr uint32_t hero_lock_on_flags = 0x11500d1;
inline constexpr uint32_t hero_side_target_flags = 0x50011;
// While the attack has this much of timer b left, the side-target search
// keeps the lock target it has.
inline constexpr float hero_lock_keep_attack_time = 0.003f;
