#pragma once
// Small states by which a state graph watches other machines and the
// actor's movement: waiting for a layer launched elsewhere, raising an event
// on the actor, and waiting for the current goto to end. (Launching a layer
// is launch_layer_state's, the base of the fixed-layer launchers.)

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "resources/resource_key.h"

// Waits while the child machine of the node's string "layer_to_wait_for"
// runs under its own machine, then hands on the exit code that child's end
// recorded (as a launching state does).
class wait_for_layer_state : public enhanced_state {
  MASH_CLASS(wait_for_layer_state, "wait_for_layer_state", enhanced_state)

 public:
  wait_for_layer_state() : layer() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The awaited graph, once.
  void collect_required_layers(std::vector<resource_key>& list) override;

  // The node's string "layer_to_wait_for" as a state-graph key (empty
  // without a node or the parameter).
  resource_key* get_layer_key(resource_key* out) const;

  resource_key layer;  // set on activation
};
static_assert(sizeof(wait_for_layer_state) == 72);

// Raises the node's hash "event_to_raise" (else "ANIM_ACTION") on the actor
// when it is entered, and finishes with EXIT_WITH_SUCCESS on its first frame
// unless a transition ends it otherwise.
class raise_event_state : public enhanced_state {
  MASH_CLASS(raise_event_state, "raise_event_state", enhanced_state)

 public:
  raise_event_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
};

// Waits for the core's current goto to end and answers its outcome: 1 when
// it arrived, 2 when it failed. Before any goto it answers the new core's
// result, success.
class generic_wait_for_movement_state : public enhanced_state {
  MASH_CLASS(generic_wait_for_movement_state, "generic_wait_for_movement_state", enhanced_state)

 public:
  generic_wait_for_movement_state() {}

  uint32_t frame_advance(float dt) override;
};

// Binds the three classes to the class registry and the state factory (at
// world start-up, with the other AI state classes).
void bind_layer_control_state_classes();
