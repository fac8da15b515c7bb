#pragma once
// The hero in the air without a jump launch: off a ledge or a surface, or
// thrown. It is the jump flight with the "Falling" animation shown from the
// first frame, no running jump kind, hero state id 4, and, while his body is
// a ragdoll, only the shared flight step (landings and surface hits) with the
// RECOVER press handing the body back to animation.

#include "hero/states/air/plr_loco_jump_fly_state.h"

class game_control;

class plr_loco_falling_state : public plr_loco_jump_fly_state {
  MASH_CLASS(plr_loco_falling_state, "plr_loco_falling_state", plr_loco_jump_fly_state)

 public:
  plr_loco_falling_state();

  // The running jump kind cleared first, then the flight's activation, then
  // gravity and the standing flag restated.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Under ragdoll physics the shared flight step alone; else the flight's.
  uint32_t frame_advance(float dt) override;

  // "Falling", with the animation brought up to it at once.
  void request_air_animation() override;
  // The flight's controls, then RECOVER.
  void bind_exit_commands(uint32_t word) override;
  // Falling: hero state id 4.
  void set_player_state(actor* hero) override;

  // Loaded with the flight's unmash: the command pointer is not data
  // (activation binds it).
  game_control* recover_command;
};
