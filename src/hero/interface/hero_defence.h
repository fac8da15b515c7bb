#pragma once
// The hero's defence inputs (the ground evade, the air evade and the block
// gates), the record of the attack he blocked last (what the counter attack
// strikes back at), the two block timers, the animation set-up of an attach
// to a surface and the swing's ground avoidance. The operations are the
// hero interface's (hero/player/quellan_dvx_player_interface.h, "defence");
// this header holds their numbers and what they ask of the combat, weapon
// and AI sides.

#include <cstdint>

#include "hero/interface/hero_world.h"

class actor;
class entity_base;
class param_block_creatable_class;
struct line_info;

// Above this move-stick deflection the stick counts as pushed.
inline constexpr float hero_defence_stick_push = 0.3f;
// The damage a blocked move counts when it names none of its own.
inline constexpr float hero_unnamed_move_damage = 10001.0f;
// The weapon identifier of a blocked melee weapon, and the identifier that
// names no weapon (all bits set).
inline constexpr uint32_t hero_melee_weapon_id = 1;
inline constexpr uint32_t hero_no_weapon_id = 0xFFFFFFFFu;
// The value of a block timer that is not running.
inline constexpr float hero_block_timer_reset = 10000.0f;
// The swing's ground avoidance: ground is a hit whose normal rises above
// this; a hero more upright than that lands instead of skimming.
inline constexpr float hero_avoid_ground_normal_y = 0.7f;
inline constexpr float hero_avoid_ground_land_up_y = 0.5f;
// The skim's speed: at least this, plus the boost factor times the gain.
inline constexpr float hero_avoid_ground_min_speed = 8.0f;
inline constexpr float hero_avoid_ground_boost_gain = 10.0f;

// The hero's own answers to hero_world's defence members: a move record's
// damage flag and value, the weapon interfaces in a source's table (no
// damage), and the crawl layer module told of an attach line.
bool hero_move_damage_from_param(const param_block_creatable_class* move);
int32_t hero_move_record_damage(const param_block_creatable_class* move);
hero_blocked_source_kind hero_source_by_interfaces(entity_base* source, int32_t* damage);
void hero_tell_crawl_layer(actor* hero, const line_info& line, bool from_transition);

