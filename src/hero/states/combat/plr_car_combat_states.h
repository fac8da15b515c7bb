#pragma once
// Car combat: the hero fights on the roof of an enemy's moving car.
// plr_car_combat_state holds him there between moves and decides where he
// goes next; plr_car_combat_attack_state is the hero's combat state on the
// car. Both mount him at activation (his standing, physics and collisions
// off, parented to the car at its sync member, ignoring its collisions,
// registered as its rider) and dismount him at deactivation. The rider
// registration and the car combat vehicle survive the switches between the
// car states and are dropped when he leaves for any other state. A physical
// impact throws him off with a zero-damage knock-off hit.
//
// The car combat vehicle is the player interface's ridden vehicle and the
// rider registration the car's occupant record (hero_set_car_rider in
// hero_combat_services.h).

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "hero/states/combat/plr_combat_state.h"
#include "hero/states/combat/plr_reaction_states.h"

class actor;
class entity_base;
struct state_graph_node;

namespace hero_car_combat {
// The class of a state graph node is one of the car states (the car combat
// state, its attack and its wounded state).
bool is_car_class(const state_graph_node* n);
// The hero's car combat vehicle, or null.
entity_base* vehicle_of(actor* hero);
// The zero-damage hit of a physical impact on the hero's own damage
// interface (nothing without one).
void knock_off(actor* hero);
}  // namespace hero_car_combat

class plr_car_combat_state : public enhanced_state {
  MASH_CLASS(plr_car_combat_state, "plr_car_combat_state", enhanced_state)

 public:
  plr_car_combat_state() {}

  // The base activation, the hero's car combat id, the mount (with the
  // "Car_Combat_Idle" animation at once); he becomes the rider when the car
  // has none.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The dismount, upright; off the car unless the next state is a car
  // state or a combat state; the base deactivation.
  void deactivate(const state_graph_node* next) override;
  // The base's exit; FALL without an upright car under an upright hero;
  // EXPLODED on an impact; DODGE, ATTACK, JUMP, SWING in that order where
  // routed; STAND from an empty car or one in mode 1.
  uint32_t frame_advance(float dt) override;
};

class plr_car_combat_attack_state : public plr_combat_state {
  MASH_CLASS(plr_car_combat_attack_state, "plr_car_combat_attack_state", plr_combat_state)

 public:
  plr_car_combat_attack_state() {}

  // The combat state's activation, then the mount; he becomes the rider
  // unless he comes from a car state.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The dismount (off the car unless the next state is a car state), then
  // the combat state's deactivation, which finds the car already dropped.
  void deactivate(const state_graph_node* next) override;
  // EXPLODED on an impact, else the combat state's frame.
  uint32_t frame_advance(float dt) override;
};

class plr_car_combat_wounded_state : public plr_wounded_state {
  MASH_CLASS(plr_car_combat_wounded_state, "plr_car_combat_wounded_state", plr_wounded_state)

 public:
  plr_car_combat_wounded_state() {}

  // The hero's hit reaction, then the mount; he becomes the rider unless he
  // comes from a car state.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The dismount (off the car unless the next state is a car state), then
  // the reaction's deactivation.
  void deactivate(const state_graph_node* next) override;
  // EXPLODED on an impact, else the hero's hit reaction frame.
  uint32_t frame_advance(float dt) override;
};
