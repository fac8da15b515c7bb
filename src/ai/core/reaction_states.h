#pragma once
// The shared reaction states an actor is put in when he is hit: dead,
// wounded (a hit reaction) and stunned. The blast reaction (exploded_state)
// is a fall and lives with the fall in state_bases.h.
//
// TODO(ai): each reaction's own behaviour (its animation by the hit's
// reaction level, its end, the dying fade and the stun's release) comes with
// the hit-reaction states. What is here is what the hero's reaction states
// build on: the bases' activation, frame and deactivation run first in the
// hero's, and answer what their own bases answer.

#include <cstdint>

#include "ai/core/state_bases.h"
#include "ai/states/reactions/death_state.h"
#include "ai/states/reactions/stun_state.h"
#include "ai/states/reactions/synced_controlled_idle_state.h"

class als_inode;

class wounded_state : public attack_enabled_state {
  MASH_CLASS(wounded_state, "wounded_state", attack_enabled_state)

 public:
  wounded_state() {}
};

// Binds the classes above to the class registry and the state factory (the
// AI core's binding calls it).
void bind_reaction_state_classes();
