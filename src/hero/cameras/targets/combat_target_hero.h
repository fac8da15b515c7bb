#pragma once
// What the combat target list asks of the hero's player interface and of an
// actor's AI, read in one place. Each question names the interface's own
// field or operation that answers it; a hero without the hero's player
// interface (or no hero) answers none, 0, false and the zero vector.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class player_interface;
class quellan_dvx_player_interface;
struct ai_core;

class combat_target_hero_view {
 public:
  static combat_target_hero_view of(entity_base* hero);
  // The same from the hero's player interface (none unless it is the hero's).
  static combat_target_hero_view of_interface(player_interface* p);

  // The state word (the hero state table's ids).
  int32_t state_id() const;
  // The camera hint that asks the list to track the swing anchor.
  bool uses_anchor() const;
  // The ends of the hero's swing pole, when it resolves.
  bool swing_pole(vector3d& a, vector3d& b) const;
  // The point of the swing hand's anchor record, when there is one.
  bool current_anchor(vector3d& out) const;
  // The velocity the player interface keeps (its averaged velocity).
  vector3d velocity() const;
  bool in_senses() const;
  bool is_swinging() const;

  entity_handle attack_target() const;
  entity_handle last_attacker() const;
  void last_hit_strengths(int32_t& a, int32_t& b) const;
  entity_handle web_target() const;
  bool is_webcast_approach_on() const;
  bool is_webcast_attack_on() const;
  bool is_webcast_attack_full() const;
  float webcast_attack_blend() const;
  // The hero's z-lock entity, and the lock set or released (0) with its
  // held record.
  entity_handle zlock_entity() const;
  void set_zlock_target(entity_handle h) const;
  // The combat camera's countdown runs; set_combat_camera starts or clears it.
  bool combat_camera_on() const;
  void set_combat_camera(bool on) const;
  // The current web-cast move's kind (2: the counter approach) and the
  // web-cast target i (0 or 1; 0 for others).
  int32_t webcast_kind() const;
  entity_handle webcast_target(int32_t i) const;
  entity_handle car_combat_vehicle() const;
  // The entities of the hero's two web-line records (0 without one).
  entity_handle first_line_target() const;
  entity_handle second_line_target() const;

  // The hero records the threat (its soft target, remembered by kind) and
  // holds a combat target record for it.
  void set_threat_entity(entity_handle h, int32_t kind) const;

  quellan_dvx_player_interface* pi = nullptr;
};

// The actor's animation logic (its AI module of kind 10) is in the state
// "Wounded".
bool combat_target_actor_is_wounded(ai_core* core);
// The actor's carry module reports the puppet-facing state.
bool combat_target_actor_is_puppet_facing(ai_core* core);
