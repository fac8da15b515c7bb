#pragma once
// The hero's carry states: the shared pick-up and put-down states of a
// person or an object, with one rule added: when the state's graph routes a
// dodge (EXIT_WITH_DODGE), asked once at activation, a dodge request breaks
// out of the carry animation. Each registers the hero's carry id (21 for a
// pick-up, 22 for a put-down). The dodge byte is the hero state's own, not
// the shared state's: a graph without a dodge follow-up ignores dodge
// requests whatever the shared state allows.

#include <cstdint>

#include "ai/civilian/carry/carry_states.h"

class enhanced_state;
class quellan_dvx_player_interface;

namespace hero_carry {
// The base's answer r, or EXIT_WITH_DODGE when the dodge is allowed and
// the hero asks for it this frame.
uint32_t dodge_or(const enhanced_state& s, bool dodge_allowed, float dt, uint32_t r);
}  // namespace hero_carry

class plr_pick_up_ai_state : public pick_up_ai_state {
  MASH_CLASS(plr_pick_up_ai_state, "plr_pick_up_ai_state", pick_up_ai_state)

 public:
  plr_pick_up_ai_state() : hero_dodge_allowed(0), pad_hero_carry_{} {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;

  uint8_t hero_dodge_allowed;  // the graph routes EXIT_WITH_DODGE
  uint8_t pad_hero_carry_[3];
};

class plr_put_down_ai_state : public put_down_ai_state {
  MASH_CLASS(plr_put_down_ai_state, "plr_put_down_ai_state", put_down_ai_state)

 public:
  plr_put_down_ai_state() : hero_dodge_allowed(0), pad_hero_carry_{} {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The hero's physics no longer runs while the animation drives him
  // (bit 11 of the physical flags cleared), then the shared deactivation.
  void deactivate(const state_graph_node* next) override;

  uint8_t hero_dodge_allowed;
  uint8_t pad_hero_carry_[3];
};

class plr_pick_up_obj_state : public pick_up_obj_state {
  MASH_CLASS(plr_pick_up_obj_state, "plr_pick_up_obj_state", pick_up_obj_state)

 public:
  plr_pick_up_obj_state() : hero_dodge_allowed(0), pad_hero_carry_{} {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;

  uint8_t hero_dodge_allowed;
  uint8_t pad_hero_carry_[3];
};

class plr_put_down_obj_state : public put_down_obj_state {
  MASH_CLASS(plr_put_down_obj_state, "plr_put_down_obj_state", put_down_obj_state)

 public:
  plr_put_down_obj_state() : hero_dodge_allowed(0), pad_hero_carry_{} {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;

  uint8_t hero_dodge_allowed;
  uint8_t pad_hero_carry_[3];
};
