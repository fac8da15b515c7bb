#pragma once
// The hero's attack classes: one per kind of attack the hero's roster holds,
// each refining when it is allowed, which targets it gathers, how it scores
// them and how it yields to or takes over from the attack chosen so far in
// the frame's selection. The roster table that makes and configures them is
// here too, and their binding to the class registry (loaded data names some
// of them by class).
//
// The names of the base's operations: has_target is the usable test,
// find_targets the gathering, get_facing the attack direction, keeps_target
// the validity test of a kept target, and the press time the attack's score.

#include <cstddef>
#include <cstdint>

#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"

class quellan_dvx_player_interface;
class entity_base;
struct ai_core;

// ---- the roster's classes ----

// Takes a grapple target only in a grapple grab; yields the web yank's
// choice only to a press at least as new.
class quellan_dvx_grapple_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_grapple_attack, "quellan_dvx_grapple_attack", plr_combat_attack)

 public:
  quellan_dvx_grapple_attack() = default;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool is_allowed(player_interface* pi) override { return true; }
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
};

// Allowed only off the ground.
class quellan_dvx_air_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_air_attack, "quellan_dvx_air_attack", plr_combat_attack)

 public:
  quellan_dvx_air_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// Allowed in combat, else as a follow-up of another attack chosen this frame
// while standing.
class quellan_dvx_air_jump_attack : public quellan_dvx_air_attack {
  MASH_CLASS(quellan_dvx_air_jump_attack, "quellan_dvx_air_jump_attack", quellan_dvx_air_attack)

 public:
  quellan_dvx_air_jump_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// Pulls an enemy in from afar: the range grows with the suit's upgrades, the
// lock-on target is taken a little farther, and a press may take over a
// grapple or prop throw aimed elsewhere.
class quellan_dvx_web_yank_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_web_yank_attack, "quellan_dvx_web_yank_attack", plr_combat_attack)

 public:
  quellan_dvx_web_yank_attack() = default;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override { return true; }
};

// The close attacks, which turn to car combat while the hero rides a
// vehicle: then only the actors driving that vehicle are targets. Refused
// while the kept vehicle's mode word is set.
class quellan_dvx_melee_or_car_combat_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_melee_or_car_combat_attack, "quellan_dvx_melee_or_car_combat_attack", plr_combat_attack)

 public:
  quellan_dvx_melee_or_car_combat_attack() = default;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override;
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
  bool keeps_target(const target_hit_info* hit, player_interface* pi) override;
};

// Charges the lock-on target from the air or the ground.
class quellan_dvx_momentum_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_momentum_attack, "quellan_dvx_momentum_attack", plr_combat_attack)

 public:
  quellan_dvx_momentum_attack() = default;
  bool has_target(player_interface* pi, bool check_allowed) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override;
  // Scores with its own target mask when the caller gives none.
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
};

// Rescues the civilian the hero has locked on to while it faces him.
class quellan_dvx_civ_save_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_civ_save_attack, "quellan_dvx_civ_save_attack", plr_combat_attack)

 public:
  quellan_dvx_civ_save_attack() = default;
  bool has_target(player_interface* pi, bool check_allowed) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override;
  // Scores with its own target mask when the caller gives none.
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) override;
};

// Attacks from a wall: when it wins the hero turns his back to the wall.
class quellan_dvx_wall_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_wall_attack, "quellan_dvx_wall_attack", plr_combat_attack)

 public:
  quellan_dvx_wall_attack() : wall_normal{0.0f, 0.0f, 0.0f} {}
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;

  vector3d wall_normal;  // 76: the hero faces away from it when the attack wins
};

// Swings round a pole found near the hero; tells the animation how steep it
// is when it wins.
class quellan_dvx_pole_swing_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_pole_swing_attack, "quellan_dvx_pole_swing_attack", plr_combat_attack)

 public:
  quellan_dvx_pole_swing_attack() = default;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool is_allowed(player_interface* pi) override;
  // The hero's forward axis, square to his up axis: the stick is not read.
  vector3d* get_facing(vector3d* out, player_interface* pi, const vector3d* direction) override;
};

// Attacks out of a swing fast enough.
class quellan_dvx_swing_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_swing_attack, "quellan_dvx_swing_attack", plr_combat_attack)

 public:
  quellan_dvx_swing_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// The close attack that needs the ground under the hero (or a vehicle).
class quellan_dvx_melee_or_car_combat_ground_attack : public quellan_dvx_melee_or_car_combat_attack {
  MASH_CLASS(quellan_dvx_melee_or_car_combat_ground_attack, "quellan_dvx_melee_or_car_combat_ground_attack",
             quellan_dvx_melee_or_car_combat_attack)

 public:
  quellan_dvx_melee_or_car_combat_ground_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// The special moves: a full enough meter 0 and no swing; each of the three
// also needs its suit's upgrade.
class quellan_dvx_special_attack : public quellan_dvx_melee_or_car_combat_attack {
  MASH_CLASS(quellan_dvx_special_attack, "quellan_dvx_special_attack", quellan_dvx_melee_or_car_combat_attack)

 public:
  quellan_dvx_special_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

class quellan_dvx_special_x_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_x_attack, "quellan_dvx_special_x_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_x_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

class quellan_dvx_special_y_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_y_attack, "quellan_dvx_special_y_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_y_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

class quellan_dvx_special_b_attack : public quellan_dvx_special_attack {
  MASH_CLASS(quellan_dvx_special_b_attack, "quellan_dvx_special_b_attack", quellan_dvx_special_attack)

 public:
  quellan_dvx_special_b_attack() = default;
  bool is_allowed(player_interface* pi) override;
};

// Answers a blocked attack: while the counter window is open it is chosen
// whatever the other presses.
class quellan_dvx_counter_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_counter_attack, "quellan_dvx_counter_attack", plr_combat_attack)

 public:
  quellan_dvx_counter_attack() = default;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override;
};

// Finishes the vehicle the hero rides and its driver. Keeps the vehicle it
// finishes; none after a reset and after loading.
class quellan_dvx_car_finish_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_car_finish_attack, "quellan_dvx_car_finish_attack", plr_combat_attack)

 public:
  quellan_dvx_car_finish_attack() : finish_vehicle(0) {}
  void post_unmash() override;
  void reset() override;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool keeps_target(const target_hit_info* hit, player_interface* pi) override;

  entity_handle finish_vehicle;  // 76
};

// Throws a prop near the hero at the enemy ahead. It yields to any other
// attack chosen before it except the web yank. Keeps the prop it throws;
// none after a reset and after loading.
class quellan_dvx_throw_manip_attack : public plr_combat_attack {
  MASH_CLASS(quellan_dvx_throw_manip_attack, "quellan_dvx_throw_manip_attack", plr_combat_attack)

 public:
  quellan_dvx_throw_manip_attack() : thrown_prop(0) {}
  void post_unmash() override;
  void reset() override;
  bool evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best, int32_t best_kind,
                plr_combat_attack* best_attack) override;
  bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed) override;
  bool is_allowed(player_interface* pi) override;
  bool keeps_target(const target_hit_info* hit, player_interface* pi) override;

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
