#pragma once
// The rope under script control: a puppet fires a rope, hangs on it and
// follows the script's speed, length and pivot requests, and lets go. The
// rope itself is the rappel module's (ai/behaviours/rappel/rappel_rope.h); these
// states publish its state back into the puppet's parameters
// ("rappel_firing", "rappel_engaged", "rappel_constraint",
// "rappel_rope_pivot", "rappel_rope_length") for scripts to poll. Leaving
// the fire or hanging state for anything but these two rope states drops
// the rope.

#include <cstdint>
#include <vector>

#include "ai/behaviours/rappel/rappel_fire_state.h"
#include "ai/framework/states/bases/state_bases.h"

class ai_rappel_inode;
class std_puppet_inode;

class puppet_fire_rappel_state : public rappel_fire_state {
  MASH_CLASS(puppet_fire_rappel_state, "puppet_fire_rappel_state", rappel_fire_state)

 public:
  puppet_fire_rappel_state() {}

  // The rope fired; "rappel_firing" 1 and the rest of the rope state
  // cleared.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The rope dropped unless the next state is a puppet rope state; the rope
  // state published.
  void deactivate(const state_graph_node* next) override;
  // The fire state's code; an end without an attached rope fails.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

class puppet_rappel_state : public biped_idle_state {
  MASH_CLASS(puppet_rappel_state, "puppet_rappel_state", biped_idle_state)

 public:
  puppet_rappel_state() {}

  void deactivate(const state_graph_node* next) override;
  // 2 without a hanging rope; else the script's speed, length (a change of
  // 0.01 or more) and pivot applied and the current length published.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

class puppet_release_rappel_state : public biped_idle_state {
  MASH_CLASS(puppet_release_rappel_state, "puppet_release_rappel_state", biped_idle_state)

 public:
  puppet_release_rappel_state() {}

  // The rope dropped and the rope state cleared.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Succeeds at once.
  uint32_t frame_advance(float) override;
};

// The held rope's pivot member, 0 without a held rope; the held rope's
// pivot set (a name the actor lacks holds it at the actor; an empty name
// leaves a set pivot).
uint32_t rappel_held_rope_pivot(const ai_rappel_inode* module);
void rappel_set_held_rope_pivot(ai_rappel_inode* module, uint32_t name);

// Binds the three rope states (with the other puppet states).
void bind_puppet_rappel_state_classes();
