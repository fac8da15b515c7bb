#pragma once
// The draw and holster actions of the weapon module: each plays its arm
// animation ("Draw_Weapon", "Holster_Weapon") on the layer of the hands it
// moves (7 right, 6 left, 8 both) and moves the weapons into the hand or to
// the holster once: at the animation's first signal, or when the action ends
// by itself before a signal came. A cancelled action before any signal
// leaves the weapons where they were.

#include <cstdint>

#include "ai/actions/ai_anim_actions.h"

class entity_base;

// Hand values of the set-up: 0 right, 1 left, 2 none.
inline constexpr uint32_t weapon_action_no_hand = 2;

class weapon_ai_action : public on_anim_signal_ai_action {
 public:
  weapon_ai_action(ai_core* owner, string_hash id);

  // Stores the weapons and hands (a first weapon that no longer resolves
  // gives its place to the second), clears the applied mark and sets the
  // animation request on the hands' layer.
  void setup(uint32_t first_weapon, uint32_t first_hand, uint32_t second_weapon, uint32_t second_hand);
  void on_signal(float dt, event_callback_ref& signals) override;
  // A normal end applies the effect when no signal did.
  void stop(bool interrupted) override;

  // The arm layer of the hands: 7 right, 6 left, 8 both.
  static int32_t layer_for(uint32_t first_hand, uint32_t second_hand);

  uint32_t first_weapon = 0;
  uint32_t second_weapon = 0;
  uint32_t first_hand = weapon_action_no_hand;
  uint32_t second_hand = weapon_action_no_hand;
  uint8_t applied = 0;

 protected:
  virtual string_hash anim_name() const = 0;
  // The effect on one weapon entity that resolves.
  virtual void apply_to(entity_base* weapon) = 0;

 private:
  void apply_once();
};

class draw_weapon_ai_action : public weapon_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("draw_weapon_ai_action");
  using weapon_ai_action::weapon_ai_action;
  uint32_t get_class_hash() const override { return class_hash; }

 protected:
  string_hash anim_name() const override;
  void apply_to(entity_base* weapon) override;
};

class holster_weapon_ai_action : public weapon_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("holster_weapon_ai_action");
  using weapon_ai_action::weapon_ai_action;
  uint32_t get_class_hash() const override { return class_hash; }

 protected:
  string_hash anim_name() const override;
  void apply_to(entity_base* weapon) override;
};
