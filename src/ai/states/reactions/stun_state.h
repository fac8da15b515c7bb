#pragma once
// A stunned actor: he lets go of any rope, leaves the combat movement pie
// around his target, stands where he is and plays the "Stunned" category
// (or the node's "als_category") until his animation leaves it. The stun
// lasts as long as that animation; the damage interface's own stun timer is
// not read here. Any exit of the idle base (a new hit, death) ends it too.

#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"

class als_inode;

class stun_state : public biped_idle_state {
  MASH_CLASS(stun_state, "stun_state", biped_idle_state)

 public:
  stun_state() {}

  // The rope let go, the idle base's activation, and the pie-movement bit of
  // the actor's combat brain cleared.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The idle base's exit; without one the actor's locomotion is stopped and
  // EXIT_WITH_SUCCESS comes once layer 0 has left the category (the time
  // left in its animation does not count).
  uint32_t frame_advance(float dt) override;
  // The stun's animation variables are its movement parameters.
  void update_als_variables(als_inode* als) final { update_movement_params(als); }
  // "Stunned", or the node's hash parameter "als_category".
  string_hash* get_als_category(string_hash* out) const override;

  // The animation parameters the stun writes every frame: the idle base's.
  virtual void update_movement_params(als_inode* als) { biped_idle_state::update_als_variables(als); }
};

// Lets go of the rope the actor's rappel module holds (nothing when he has
// none); the stun and the death drop it on entry.
void reaction_drop_rope(ai_core* core);
