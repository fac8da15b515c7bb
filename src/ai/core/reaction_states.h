#pragma once
// The shared reaction states an actor is put in when he is hit: dead,
// wounded (a hit reaction) and stunned. The wounded, blast (exploded_state)
// and wall-splat reactions live in ai/states/reactions.
//
// TODO(ai): each reaction's own behaviour (its animation by the hit's
// reaction level, its end, the dying fade and the stun's release) comes with
// the hit-reaction states. What is here is what the hero's reaction states
// build on: the bases' activation, frame and deactivation run first in the
// hero's, and answer what their own bases answer.

#include <cstdint>

#include "ai/core/state_bases.h"
#include "ai/states/reactions/exploded_state.h"
#include "ai/states/reactions/wall_splat_state.h"
#include "ai/states/reactions/wounded_state.h"

class als_inode;

class death_state : public biped_idle_state {
  MASH_CLASS(death_state, "death_state", biped_idle_state)

 public:
  death_state() {}
};

// A civilian's death; nothing of its own yet.
class ped_death_state : public death_state {
  MASH_CLASS(ped_death_state, "ped_death_state", death_state)

 public:
  ped_death_state() {}
};

class stun_state : public biped_idle_state {
  MASH_CLASS(stun_state, "stun_state", biped_idle_state)

 public:
  stun_state() {}

  // The idle family's frame, then the stun's movement parameters written to
  // the actor's animation module (when he has one).
  uint32_t frame_advance(float dt) override;
  // The animation parameters the stun writes every frame; the base writes
  // none.
  virtual void update_movement_params(als_inode* als) {}
};

// Binds the classes above to the class registry and the state factory (the
// AI core's binding calls it).
void bind_reaction_state_classes();
