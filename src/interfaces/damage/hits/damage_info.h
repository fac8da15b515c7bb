#pragma once
// One hit, described once: where it lands, which way it pushes, how much it
// takes, the two hit reactions and who dealt it. A damage_event carries it to
// the victim's listeners before any hit point changes; the damage interface
// keeps a compact copy of the last one (damage_summary).

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "interfaces/damage/damage_interface_calls.h"

// Damage flags of a description. Bits 0-2 belong to the listeners of the
// damage event.
inline constexpr uint32_t damage_info_flag_go_on_with_zero = 0x1;
inline constexpr uint32_t damage_info_flag_cancel = 0x3;  // bits 0 and 1 together cancel the hit
inline constexpr uint32_t damage_info_flag_kill_through_immunity = 0x8;
inline constexpr uint32_t damage_info_flag_death_mark = 0x10;

// Zone 10 is "no zone".
inline constexpr int32_t damage_zone_none = 10;

struct damage_info {
  // The defaults. init() leaves zone and raw damage to the caller; a new
  // description starts them at no zone and 0 rather than at stack garbage.
  damage_info() : zone(damage_zone_none), raw_damage(0) { init(); }
  // Over bytes that already hold a description (an event loaded in place):
  // touches nothing.
  struct keep_bytes_t {};
  explicit damage_info(keep_bytes_t) : reaction_a(keep_bytes), reaction_b(keep_bytes) {}
  static constexpr quat3_record::keep_bytes_t keep_bytes{};

  void init();

  uint32_t type;          // string_hash of the damage type
  vector3d position;      // where the hit lands
  vector3d direction;     // hit direction
  vector3d third_vector;  // an impulse: the debris launch at death
  int32_t damage_kind;    // 2 ordinary, 3 web damage from scripts
  int32_t zone;           // 0-9, damage_zone_none
  uint32_t flags;
  int32_t damage;
  int32_t raw_damage;
  float scale;            // damage modifier times zone multiplier
  uint32_t attack;        // the attacker's attack description (a pointer word)
  quat3_record reaction_a;
  quat3_record reaction_b;
  uint32_t attacker;      // entity handle
  uint32_t source;        // entity handle
};
static_assert(sizeof(damage_info) == 196);
static_assert(offsetof(damage_info, damage_kind) == 40);
static_assert(offsetof(damage_info, attack) == 64);
static_assert(offsetof(damage_info, reaction_a) == 68);
static_assert(offsetof(damage_info, reaction_b) == 128);
static_assert(offsetof(damage_info, attacker) == 188);

// The two hit reactions of a description, as the reaction states name
// them: the ground reaction is reaction B, the one the damage path keeps for
// a standing victim; the air reaction is reaction A. The first word of each
// is its hit react level.
inline const quat3_record& ground_reaction(const damage_info& d) { return d.reaction_b; }
inline const quat3_record& air_reaction(const damage_info& d) { return d.reaction_a; }
inline int32_t hit_react_level(const quat3_record& r) { return static_cast<int32_t>(r.word); }

// The compact copy of a description kept in the damage interface: every field
// up to the attack description, both reaction ids, reaction A's first two
// entries and both handles.
struct damage_summary {
  uint32_t type;
  vector3d position;
  vector3d direction;
  vector3d third_vector;
  int32_t damage_kind;
  int32_t zone;
  uint32_t flags;
  int32_t damage;
  int32_t raw_damage;
  float scale;
  uint32_t attack;
  int32_t reaction_a;
  int32_t reaction_b;
  float reaction_a_entries[2][4];
  uint32_t attacker;
  uint32_t source;
};
static_assert(sizeof(damage_summary) == 116);
static_assert(offsetof(damage_summary, reaction_a) == 68);
static_assert(offsetof(damage_summary, reaction_a_entries) == 76);
static_assert(offsetof(damage_summary, attacker) == 108);

damage_summary damage_summary_of(const damage_info& info);
// The rest of both reactions get their defaults.
damage_info damage_info_of(const damage_summary& summary);
