#pragma once
// The hero's attack classes: one per kind of attack the hero's roster holds,
// each refining when it is allowed, which targets it gathers and how it
// scores them. Here are the rules several of them share (the melee attack
// refusing while the hero's vehicle is in a mode, the momentum and civilian
// save attacks scoring with their own mask), the hero's roster table that
// makes and configures them, and their binding to the class registry (loaded
// data names some of them by class).
//
// The classes' own target rules, evaluations and hand-overs are the hero's
// attack logic, still to come. TODO(hero): each class's evaluate,
// gather_targets, score_target, is_valid_target and is_allowed beyond the
// shared rules here.

#include <cstddef>
#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "core/math/vector3d.h"
#include "hero/player_interface/plr_combat_attack.h"

class quellan_dvx_player_interface;

// ---- the roster's classes ----

class quellan_dvx_grapple_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_grapple_attack, "quellan_dvx_grapple_attack", plr_combat_attack)

 public:
  quellan_dvx_grapple_attack() = default;
  bool is_allowed(player_interface* pi) override { return true; }
};

class quellan_dvx_air_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_air_attack, "quellan_dvx_air_attack", plr_combat_attack)

 public:
  quellan_dvx_air_attack() = default;
};

class quellan_dvx_air_jump_attack : public quellan_dvx_air_attack {
  MASH_CLASS(quellan_dvx_air_jump_attack, "quellan_dvx_air_jump_attack", quellan_dvx_air_attack)

 public:
  quellan_dvx_air_jump_attack() = default;
};

class quellan_dvx_web_yank_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_web_yank_attack, "quellan_dvx_web_yank_attack", plr_combat_attack)

 public:
  quellan_dvx_web_yank_attack() = default;
  bool is_allowed(player_interface* pi) override { return true; }
};

// Refused while the entity the interface keeps (the vehicle the hero is on)
// is a vehicle whose mode word is set; allowed otherwise.
class quellan_dvx_melee_or_car_combat_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_melee_or_car_combat_attack, "quellan_dvx_melee_or_car_combat_attack", plr_combat_attack)

 public:
  quellan_dvx_melee_or_car_combat_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// Scores with its own target mask when the caller gives none.
class quellan_dvx_momentum_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_momentum_attack, "quellan_dvx_momentum_attack", plr_combat_attack)

 public:
  quellan_dvx_momentum_attack() = default;
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
};

// Scores with its own target mask when the caller gives none.
class quellan_dvx_civ_save_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_civ_save_attack, "quellan_dvx_civ_save_attack", plr_combat_attack)

 public:
  quellan_dvx_civ_save_attack() = default;
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
};

class quellan_dvx_wall_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_wall_attack, "quellan_dvx_wall_attack", plr_combat_attack)

 public:
  quellan_dvx_wall_attack() : wall_normal{0.0f, 0.0f, 0.0f} {}

  vector3d wall_normal;  // 76: the hero faces away from it when the attack wins
};

class quellan_dvx_pole_swing_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_pole_swing_attack, "quellan_dvx_pole_swing_attack", plr_combat_attack)

 public:
  quellan_dvx_pole_swing_attack() = default;
};

class quellan_dvx_swing_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_swing_attack, "quellan_dvx_swing_attack", plr_combat_attack)

 public:
  quellan_dvx_swing_attack() = default;
};

class quellan_dvx_melee_or_car_combat_ground_attack : public quellan_dvx_melee_or_car_combat_attack {
  MASH_CLASS(quellan_dvx_melee_or_car_combat_ground_attack, "quellan_dvx_melee_or_car_combat_ground_attack",
             quellan_dvx_melee_or_car_combat_attack)

 public:
  quellan_dvx_melee_or_car_combat_ground_attack() = default;
};

class quellan_dvx_special_attack : public quellan_dvx_melee_or_car_combat_attack {
  MASH_CLASS(quellan_dvx_special_attack, "quellan_dvx_special_attack", quellan_dvx_melee_or_car_combat_attack)

 public:
  quellan_dvx_special_attack() = default;
};

class quellan_dvx_special_x_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_x_attack, "quellan_dvx_special_x_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_x_attack() = default;
};

class quellan_dvx_special_y_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_y_attack, "quellan_dvx_special_y_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_y_attack() = default;
};

class quellan_dvx_special_b_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_b_attack, "quellan_dvx_special_b_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_b_attack() = default;
};

class quellan_dvx_counter_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_counter_attack, "quellan_dvx_counter_attack", plr_combat_attack)

 public:
  quellan_dvx_counter_attack() = default;
};

// Keeps the vehicle it finishes; none after a reset and after loading.
class quellan_dvx_car_finish_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_car_finish_attack, "quellan_dvx_car_finish_attack", plr_combat_attack)

 public:
  quellan_dvx_car_finish_attack() : finish_vehicle(0) {}
  void post_unmash() override;
  void reset() override;

  entity_handle finish_vehicle;  // 76
};

// Keeps the prop it throws; none after a reset and after loading.
class quellan_dvx_throw_manip_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_throw_manip_attack, "quellan_dvx_throw_manip_attack", plr_combat_attack)

 public:
  quellan_dvx_throw_manip_attack() : thrown_prop(0) {}
  void post_unmash() override;
  void reset() override;

  entity_handle thrown_prop;  // 76
};

static_assert(sizeof(quellan_dvx_melee_or_car_combat_attack) == 76);
static_assert(sizeof(quellan_dvx_special_b_attack) == 76);
static_assert(sizeof(quellan_dvx_wall_attack) == 88);
static_assert(offsetof(quellan_dvx_wall_attack, wall_normal) == 76);
static_assert(offsetof(quellan_dvx_car_finish_attack, finish_vehicle) == 76);
static_assert(offsetof(quellan_dvx_throw_manip_attack, thrown_prop) == 76);

// ---- the hero's roster ----

// The whole of the hero interface's attack set-up: the player interface's
// own roster first (every slot cleared, the plain attack at 21), then the
// hero's attacks made and configured by the roster table, every other slot
// empty, and the roster reset with its buffered presses cleared. Safe to run
// again: what the roster held is deleted first. A slot whose attack cannot
// be made stays empty.
void hero_create_attacks(quellan_dvx_player_interface& pi);

// Binds the eighteen classes to the class registry.
void bind_hero_attack_mash_classes();
