#pragma once
// State graphs: one state machine's description, a resource of type 85
// (".ASG") that lives in its pack's memory from load to unload. Its nodes
// are the states, sorted by unsigned name hash so that a machine finds the
// node of an exit's target by binary search; the start node is serialised
// on its own.

#include <cstddef>
#include <cstdint>

#include "resources/keys/resource_key.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "resources/params/param_list.h"

struct mash_info;
class resource_pack_slot;

inline constexpr uint32_t state_graph_resource_type = 85;

// The class hashes of a node's default transitions, in the order they are
// created. Loaded it lies in place behind its node; it is 20 bytes in the
// data (a pointer-vector header) though its elements are plain words.
struct state_graph_transitions {
  mash_vector<uint32_t> list;
  uint8_t owns;
  uint8_t pad[3];
};
static_assert(sizeof(state_graph_transitions) == 20);

struct state_graph_node {
  param_list params;  // to_state_on_..., exit_layer_on_..., timeout_with_..., raise_event_on_... and the state's own
  uint32_t name;      // the search key
  uint32_t flags;     // bit 0: interrupt node
  uint32_t class_hash;  // the state class, for the state factory
  state_graph_transitions transitions;

  static constexpr uint32_t flag_interrupt = 1;

  // A node made at run time (loaded ones are used as their bytes lie).
  state_graph_node() : name(0), flags(0), class_hash(0), transitions{} {}

  // Parameters, then the transition count and its words.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // A loaded node's end: parameters released, transitions freed when they
  // grew out of the block.
  void release_members();
};
static_assert(sizeof(state_graph_node) == 64);
static_assert(alignof(state_graph_node) == 8);
static_assert(offsetof(state_graph_node, name) == 32);
static_assert(offsetof(state_graph_node, flags) == 36);
static_assert(offsetof(state_graph_node, class_hash) == 40);
static_assert(offsetof(state_graph_node, transitions) == 44);

struct state_graph {
  uint32_t name;             // the pack entry's name hash, written by the loader
  uint32_t empty_member[2];  // serialised; its fix-up and release do nothing
  mash_ptr_vector<state_graph_node> nodes;  // ascending by unsigned name
  state_graph_node* start;   // null when the graph has none

  // Handler steps: fix-up in place, after fix-up (word 0 cleared, every
  // node's parameters reset), before unload (nodes from the last to the
  // first: loaded ones release their members, run-time ones are deleted).
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_load();
  void release();
  void post_unmash() { post_load(); }
  void release_members() { release(); }
  // Refuses a graph whose node names do not ascend strictly or whose
  // parameter lists are out of order.
  bool check_loaded(char* why, uint32_t why_size) const;

  // The node of that name, or null.
  const state_graph_node* find_node(uint32_t node_name) const;
};
static_assert(sizeof(state_graph) == 36);
static_assert(offsetof(state_graph, nodes) == 12);
static_assert(offsetof(state_graph, start) == 32);

// The graph a machine id names (its type word must be 85): looked up in the
// given pack slot made current for the search, or in the current context
// when slot is null. Null when none is loaded.
state_graph* find_state_graph(resource_key machine_id, resource_pack_slot* slot);

void install_state_graph_resource_handler();
