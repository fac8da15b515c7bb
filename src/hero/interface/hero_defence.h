#pragma once
// The hero's defence inputs (the ground evade, the air evade and the block
// gates), the record of the attack he blocked last (what the counter attack
// strikes back at), the two block timers, the animation set-up of an attach
// to a surface and the swing's ground avoidance. The operations are the
// hero interface's (hero/player/quellan_dvx_player_interface.h, "defence");
// this header holds their numbers and what they ask of the combat, weapon
// and AI sides.

#include <cstdint>

#include "core/base/service_table.h"

class actor;
class entity_base;
class param_block_creatable_class;
struct line_info;

// A weapon's own record (its identifier and its float variance), kept by
// the weapons side; the hero only hands it on.
struct weapon_record;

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

// What a blocked attack's weapon source is.
enum class hero_blocked_source_kind : int32_t { none, gun, thrown, melee };

struct hero_defence_services {
  // A move record's damage_from_param flag (word 2, bit 31 of the move
  // data) and its int parameter "damage" (0 when absent); a block that is
  // no move record has neither.
  bool (*move_damage_from_param)(const param_block_creatable_class* move);
  int32_t (*move_damage)(const param_block_creatable_class* move);
  // TODO(weapons): a weapon record's identifier and one sample of its float
  // variance. The defaults answer identifier 0 and 1.0.
  uint32_t (*weapon_identifier)(const weapon_record* weapon);
  float (*weapon_variance_sample)(const weapon_record* weapon);
  // The weapon interface a blocked attack's source carries, gun first, then
  // thrown, then melee, and the integer damage of a gun or thrown weapon.
  // The default finds the interfaces in the source's table; TODO(weapons):
  // their damage values, 0 until the weapons side answers them.
  hero_blocked_source_kind (*classify_source)(entity_base* source, int32_t* damage);
  // The hero's crawl layer (the AI core's inode of kind 19) takes the
  // attach line (start, end, hit position and hit normal) and its
  // transition flags (flag 1 from_transition, flags 2 and 3 cleared);
  // nothing without the module.
  void (*tell_crawl_layer)(actor* hero, const line_info& line, bool from_transition);
  // The swing's ground probe: a line check from start to end with the
  // line's filters, answered and taken off the global check list.
  bool (*probe_ground)(line_info& line);
};
extern service_table<hero_defence_services> hero_defence;
