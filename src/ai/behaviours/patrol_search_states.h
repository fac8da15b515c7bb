#pragma once
// The patrol and the search for a lost target.
//
// Patrol: patrol_state runs "patrol_layer", in which
// select_patrol_node_state picks the next node of the actor's path graph
// (the path-graph module keeps the progress) and sends him there, and
// going_to_patrol_node_state waits for the walk and lets the node's nugget
// decide what follows the arrival.
//
// Search: search_state runs "search_layer", in which search_begin_state
// picks the next place to look near the point the combat-target module
// remembers and sends the actor there, and search_area_state plays the
// looking-around animation before the machine returns to the begin state.
// The search module counts the places searched in a row.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/layer_control_states.h"

class combat_target_inode;
class path_graph_inode;
class search_inode;

// The actor's modules the states use (null without one, or for a null core).
path_graph_inode* find_path_graph_module(ai_core* core);
search_inode* find_search_module(ai_core* core);
combat_target_inode* find_combat_target_module(ai_core* core);

// ---- patrol ----

// Chooses the next patrol node: EXIT_WITH_SUCCESS when one was chosen (its
// exit then sends the actor there), else EXIT_WITH_FAILURE.
class select_patrol_node_state : public biped_idle_state {
  MASH_CLASS(select_patrol_node_state, "select_patrol_node_state", biped_idle_state)

 public:
  select_patrol_node_state() {}

  uint32_t frame_advance(float dt) override;
  // The animation module and the path-graph module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // EXIT_WITH_SUCCESS: at the node's "goto_speed" (0.5) and "goto_radius"
  // (-1: the layer's own), the chosen node's path nugget builds the exit, or
  // without one the actor is sent there (no strafing, fallback allowed).
  // Every other code resolves as any state's does.
  void resolve_exit(state_exit_record& out, float dt, uint32_t code) override;
};

// Waits for the walk to the patrol node; when it ends (success or failure)
// the nugget of the node reached, when it carries one, decides the exit.
class going_to_patrol_node_state : public generic_wait_for_movement_state {
  MASH_CLASS(going_to_patrol_node_state, "going_to_patrol_node_state", generic_wait_for_movement_state)

 public:
  going_to_patrol_node_state() {}

  void collect_required_inodes(std::vector<uint32_t>& list) override;
  void resolve_exit(state_exit_record& out, float dt, uint32_t code) override;
};

// The patrol layer's launcher. While the layer runs, a threat of level 4
// or more ends it with EXIT_WITH_THREAT when the node routes that code, and
// a "PATH_GRAPH" that names no loaded graph fails it.
class patrol_state : public launch_layer_state {
  MASH_CLASS(patrol_state, "patrol_state", launch_layer_state)

 public:
  patrol_state() {}

  resource_key* get_layer_key(resource_key* out) const override;
  uint32_t frame_advance(float dt) override;
  // The combat-target module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// ---- search ----

// Picks the next place to search and sends the actor there; after
// "max_search_count" (3) places in a row the search ends: the target is
// forgotten, the actor stops and the state fails.
class search_begin_state : public biped_idle_state {
  MASH_CLASS(search_begin_state, "search_begin_state", biped_idle_state)

 public:
  search_begin_state() {}

  // The idle activation; the count goes up by one after a search_area_state
  // and restarts at 0 after any other state.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The animation module and the search module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The place: around the remembered point of a target of threat level 3
  // or more (else around the actor), kept inside the tether. The first
  // place of a search is the point itself when it lies more than 4 units
  // away; otherwise a random point r/2 to r beyond it within 90 degrees of
  // the actor's line to it ("search_radius", 10, at least 1), in the ground
  // plane unless the layer may leave the ground. Whether the walk there was
  // accepted.
  bool search_choose_point();
};

// Looks around at a search place: the single-animation state.
class search_area_state : public play_single_anim_state {
  MASH_CLASS(search_area_state, "search_area_state", play_single_anim_state)

 public:
  search_area_state() {}
};

// The search layer's launcher; a threat of level 4 or more ends it with
// EXIT_WITH_THREAT when the node routes that code.
class search_state : public launch_layer_state {
  MASH_CLASS(search_state, "search_state", launch_layer_state)

 public:
  search_state() {}

  resource_key* get_layer_key(resource_key* out) const override;
  uint32_t frame_advance(float dt) override;
};

// Binds the six state classes to the class registry and the state factory
// (world start-up, with the other AI state classes).
void bind_patrol_search_state_classes();
