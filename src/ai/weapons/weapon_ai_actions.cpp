/*
 * Runs the draw and holster actions: setup picks the weapons and the animation layer, then a
 * signal or a normal stop moves the weapons. Both endings go through apply_once, whose mark keeps
 * the effect to one run per setup. The subclasses supply only the animation name and the effect on
 * one weapon.
 */
#include "ai/weapons/weapon_ai_actions.h"

#include "entity/model/entity_base.h"
#include "ai/weapons/ai_weapon_interfaces.h"

namespace {

entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

}  // namespace

weapon_ai_action::weapon_ai_action(ai_core* owner, string_hash id) : on_anim_signal_ai_action(owner, id) {}

// The second hand alone decides between one arm and both: (0, 2) gives 7, (1, 2) gives 6 and (0,
// 1) gives 8.
int32_t weapon_ai_action::layer_for(uint32_t first, uint32_t second) {
  if (second == weapon_action_no_hand) return first == 1 ? 6 : 7;
  return 8;
}

void weapon_ai_action::setup(uint32_t weapon_a, uint32_t hand_a, uint32_t weapon_b, uint32_t hand_b) {
  first_weapon = weapon_a;
  first_hand = hand_a;
  second_weapon = weapon_b;
  second_hand = hand_b;
  applied = 0;
  // Must come before the layer is chosen: a dead first weapon in hand 0 with a live second in hand
  // 1 becomes (1, 2), so layer 6 plays and not 8.
  if (resolve(first_weapon) == nullptr) {
    first_weapon = second_weapon;
    first_hand = second_hand;
    second_weapon = 0;
    second_hand = weapon_action_no_hand;
  }
  set_anim(anim_name(), layer_for(first_hand, second_hand), true);
}

void weapon_ai_action::apply_once() {
  if (applied != 0) return;
  // Marked before the effect, so a nested call does nothing.
  applied = 1;
  if (entity_base* w = resolve(first_weapon)) apply_to(w);
  if (entity_base* w = resolve(second_weapon)) apply_to(w);
}

void weapon_ai_action::on_signal(float, event_callback_ref&) { apply_once(); }

void weapon_ai_action::stop(bool interrupted) {
  if (!interrupted) apply_once();
  on_anim_signal_ai_action::stop(interrupted);
}

string_hash draw_weapon_ai_action::anim_name() const {
  static const string_hash name("Draw_Weapon");
  return name;
}

void draw_weapon_ai_action::apply_to(entity_base* weapon) {
  if (weapon_ref wi = weapon_ref::of(weapon)) wi.set_in_hand(true);
}

string_hash holster_weapon_ai_action::anim_name() const {
  static const string_hash name("Holster_Weapon");
  return name;
}

void holster_weapon_ai_action::apply_to(entity_base* weapon) {
  if (weapon_ref wi = weapon_ref::of(weapon)) wi.set_holstered(true);
}
