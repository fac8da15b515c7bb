#pragma once
// The road of one hit into its victim: damage_interface::apply_damage works
// out the attack's web damage and hands on to damage_interface::receive_damage
// (both declared with the interface), which scales the hit, takes it from
// armour, hit points and overkill points, raises the damage event and the
// script events, credits the attacker and starts the reaction.
//
// What the damage path needs of the areas above it (summons, quests, the
// AI, weapons' hit reactions) goes through the table below. Every default
// answers as a process without that area would: no summon manager, no AI
// core, no quest manager, and records its call in the call log. The app
// installs the answers of the areas that exist at start-up; the members
// still marked TODO keep their defaults until their areas can answer.

#include <cstdint>

#include <cstddef>

#include "core/base/service_table.h"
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

struct damage_receive_services {
  // ---- the summon manager (null answers: none exists) ----
  // True while the summon manager exists.
  bool (*summon_manager_exists)();
  // Whether the entity is the running summon's ally.
  bool (*is_summoned_ally)(const entity_base* e);
  // Credits the running summon's meter; dealt true for damage
  // the ally dealt, false for damage it took.
  void (*summon_add_meter)(bool dealt, float amount);

  // ---- the AI ----
  // The holder of a source that carries a weapon, else null.
  entity_base* (*weapon_holder_of)(entity_base* source);
  // True with the factor when the core's combat modifier is active; the AI
  // core keeps none, so false.
  bool (*combat_modifier)(entity_base* holder, float* factor);
  // The AI is told that it was damaged (declared: it hears DAMAGED).
  void (*ai_notify_damaged)(entity_base* victim, const damage_info& info);
  // Sets the AI basic inode's flag of that number.
  void (*ai_set_flag)(entity_base* victim, uint32_t flag);

  // ---- weapons ----
  // The partial-body flinch of a victim hit from the direction
  // (damage_interface::play_partial_body_hit asks it).
  void (*partial_body_hit)(entity_base* victim, const vector3d& direction);
  // The hit reaction of vehicles and manipulable objects.
  void (*apply_hit_reaction)(entity_base* victim, entity_base* attacker, const vector3d& position,
                             const vector3d& direction, const quat3_record& reaction);

  // ---- quests ----
  // The quest manager is told of damage dealt (the app installs it).
  void (*quest_damage_dealt)(uint32_t attack, entity_base* victim, int32_t raw_damage, bool died,
                             bool vehicle_attacker);
  // (quest_manager::on_game_event is quest_event_sink's,
  // interfaces/base/quest_event_sink.h.)
  // The victim's two experience pools, 23 and 17 without any (the app
  // installs it).
  void (*quest_experience_pools)(entity_base* victim, int32_t* pools);

  // ---- vehicles ----
  // The vehicle's mode word (2: a vehicle attack the quests count).
  uint32_t (*vehicle_mode)(entity_base* vehicle);
  // TODO(vehicle): the attacker's hit on another entity: true when its two
  // drive records (not kept by the vehicle) are present, its impact record
  // (nor that) then set from the normalised direction times its strength.
  bool (*vehicle_set_impact)(entity_base* vehicle, const vector3d& direction);
  // The vehicle's damage parts within their radius of the point lose the
  // amount.
  void (*vehicle_damage_parts)(entity_base* vehicle, const vector3d& point, float amount);
  // The vehicle's last attacker, kept for 1.5 seconds.
  void (*vehicle_set_last_attacker)(entity_base* vehicle, uint32_t attacker);
  // Whether an occupant's AI team is hated by the team.
  bool (*occupant_hated_by)(entity_base* vehicle, uint32_t team);
};
extern service_table<damage_receive_services> damage_receive;

// The web damage an attack carries: its "web_damage" parameter times the
// attacker's web damage multiplier (attackers with a player interface).
float damage_attack_web_damage(const entity_base* attacker, uint32_t attack);
