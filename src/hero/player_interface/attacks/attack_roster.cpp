// The attack roster's life cycle and the frame's choice of the current
// attack.

#include "hero/player_interface/attacks/attack_roster.h"

#include <new>

#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"

#include "hero/player_interface/carry_actions.h"

namespace {

// The attack animations read the two combat counters (plus 1) from these
// layer-0 parameters.
constexpr uint32_t combat_counter_a_param = 76;
constexpr uint32_t combat_counter_b_param = 77;

plr_combat_attack* slot(const player_interface& pi, int32_t index) {
  return index >= 0 && index < roster_no_attack ? pi.attacks[index] : nullptr;
}

void reset_all_but(player_interface& pi, int32_t keep) {
  for (int32_t i = 0; i < roster_no_attack; ++i)
    if (i != keep && pi.attacks[i] != nullptr) pi.attacks[i]->reset();
}

bool hero_invulnerable(const player_interface& pi) {
  const damage_interface* d = damage_interface_of(pi.owner);
  return d != nullptr && (d->flags & damage_interface::flag_invulnerable) != 0;
}

bool layer_0_entered_new_state(const als_inode* anim) {
  const als::state_machine* m = anim != nullptr ? anim->get_layer_machine(0) : nullptr;
  return m != nullptr && m->is_state_changed();
}

// Steps 4 to 7 of the selection: which attack the frame's presses ask for.
// Without the hero's animation node no press has an animation time to be
// weighed by, so only the forced attack can be chosen.
int32_t choose(player_interface& pi, als_inode* anim, float dt) {
  pi.current_attack_index = roster_no_attack;
  float best_press_time = -1.0f;
  if (pi.wants_forced_attack()) {
    reset_all_but(pi, roster_forced_slot);
    return roster_forced_slot;
  }
  if (anim == nullptr) return roster_no_attack;
  // The attack started from outside goes first and alone: while it holds
  // targets no button press competes with it. An invulnerable hero (a
  // finisher or a scripted move) does not keep it.
  plr_combat_attack* outside = pi.attacks[roster_outside_slot];
  if (outside != nullptr && !hero_invulnerable(pi) &&
      outside->evaluate(roster_outside_slot, &pi, anim, dt, &best_press_time, roster_no_attack, nullptr) &&
      best_press_time >= 0.0f) {
    reset_all_but(pi, roster_outside_slot);
    return roster_outside_slot;
  }
  // What the hero carries leaves no hand free for a pressed attack.
  if (player_interface_is_carrying(pi)) return roster_no_attack;
  for (int32_t i = 0; i < roster_no_attack; ++i) {
    plr_combat_attack* a = pi.attacks[i];
    if (i == roster_outside_slot || a == nullptr) continue;
    const int32_t current = pi.current_attack_index;
    if (a->evaluate(i, &pi, anim, dt, &best_press_time, current, slot(pi, current))) pi.current_attack_index = i;
  }
  return pi.current_attack_index;
}

}  // namespace

void player_interface_delete_attacks(player_interface& pi) {
  for (plr_combat_attack*& a : pi.attacks) {
    delete a;
    a = nullptr;
  }
}

void player_interface_create_attacks(player_interface& pi) {
  player_interface_delete_attacks(pi);
  // The mash heap throws when it is out of room: the slot then stays empty.
  try {
    pi.attacks[roster_plain_slot] = new plr_combat_attack();
  } catch (const std::bad_alloc&) {
    pi.attacks[roster_plain_slot] = nullptr;
  }
  player_interface_reset_attacks(pi, true);
}

void player_interface_reset_attacks(player_interface& pi, bool full) {
  static_cast<void>(full);
  for (plr_combat_attack* a : pi.attacks)
    if (a != nullptr) a->reset();
  pi.current_attack_index = roster_no_attack;
}

void player_interface_update_attack_selection(player_interface& pi, float dt) {
  als_inode* anim = plr_hero_anim_node(&pi);
  // The frame the hero enters the combat state keeps the choice that led
  // there: the combat state starts on it.
  const bool entering_combat =
      pi.state_id == hero_state_combat && pi.last_frame_state_id != hero_state_combat;
  if (!entering_combat) {
    // Presses made for the animation the hero has just left do not carry
    // over to the new one, outside combat and evading.
    if (pi.state_id != hero_state_combat && pi.state_id != hero_state_evade && layer_0_entered_new_state(anim))
      player_interface_reset_attacks(pi, true);
    pi.current_attack_index = choose(pi, anim, dt);
  }
  if (pi.current_attack_index != roster_outside_slot) {
    pi.set_sloppy_dodge(false);
    pi.set_tight_dodge(false);
  }
  if (anim != nullptr) {
    anim->set_float_param(combat_counter_a_param, static_cast<float>(pi.get_combat_counter_a()) + 1.0f, 0);
    anim->set_float_param(combat_counter_b_param, static_cast<float>(pi.get_combat_counter_b()) + 1.0f, 0);
  }
}

void player_interface_force_attack_with_targets(player_interface& pi, int32_t index,
                                                const std::vector<target_hit_info>& targets, uint32_t tag) {
  plr_combat_attack* a = slot(pi, index);
  if (a == nullptr) return;
  player_interface_reset_attacks(pi, true);
  a->start_with_targets(&pi, targets, tag);
  pi.current_attack_index = index;
}

void player_interface_force_attack_with_target(player_interface& pi, int32_t index, const target_hit_info* target,
                                               uint32_t tag) {
  plr_combat_attack* a = slot(pi, index);
  if (a == nullptr || target == nullptr) return;
  player_interface_reset_attacks(pi, true);
  a->start_with_target(&pi, *target, tag);
  pi.current_attack_index = index;
}

bool player_interface_is_current_attack_fresh(player_interface& pi, float dt) {
  plr_combat_attack* a = slot(pi, pi.current_attack_index);
  return a != nullptr && a->is_fresh_press(&pi, dt);
}

bool player_interface_is_attack_6_current(const player_interface& pi) {
  return pi.current_attack_index == roster_outside_slot;
}

bool player_interface_has_chosen_attack(const player_interface& pi) {
  return pi.get_current_attack_index() != roster_no_attack;
}

bool player_interface_is_attack_7_current(const player_interface& pi) {
  return pi.current_attack_index == roster_slot_7;
}
