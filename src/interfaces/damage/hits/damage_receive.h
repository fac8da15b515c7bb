#pragma once
// The road of one hit into its victim: damage_interface::apply_damage works
// out the attack's web damage and hands on to damage_interface::receive_damage
// (both declared with the interface), which scales the hit, takes it from
// armour, hit points and overkill points, raises the damage event and the
// script events, credits the attacker and starts the reaction.
//
// What the damage path needs of the areas above it (summons, quests, the
// AI, weapons' hit reactions) goes through interfaces_game
// (interfaces/base/interfaces_game.h). Every default
// answers as a process without that area would: no summon manager, no AI
// core, no quest manager, and records its call in the call log. The app
// installs the answers of the areas that exist at start-up; the members
// still marked TODO keep their defaults until their areas can answer.

#include <cstdint>

#include <cstddef>

#include "interfaces/base/interfaces_game.h"
#include "core/math/vector3d.h"
#include "resources/params/param_list.h"

class entity_base;
struct damage_info;
struct quat3_record;

// The attacker's current attack (a combat move's parameter block), handed
// to the damage path as a pointer word: a flag word whose bits 15-19 pick
// the attack class, a second flag word whose bit 9 keeps the hit out of the
// quest statistics, and the move's named parameters ("web_damage").
// TODO(combat): the combat move's own class; only these fields are read.
struct damage_attack_description {
  uint32_t words[4];
  uint32_t flags;   // 16
  uint32_t flags2;  // 20
  param_list params;
};
static_assert(offsetof(damage_attack_description, flags) == 16);
static_assert(offsetof(damage_attack_description, flags2) == 20);

inline constexpr uint32_t attack_flag2_no_quest_statistics = 1u << 9;

// The description behind a pointer word, or null.
inline const damage_attack_description* damage_attack_of(uint32_t attack) {
  return reinterpret_cast<const damage_attack_description*>(static_cast<uintptr_t>(attack));
}

// The web damage an attack carries: its "web_damage" parameter times the
// attacker's web damage multiplier (attackers with a player interface).
float damage_attack_web_damage(const entity_base* attacker, uint32_t attack);
