#pragma once
// State graphs: one state machine's description, a resource of type 85
// (".ASG") that lives in its pack's memory from load to unload. Its nodes
// are the states, sorted by unsigned name hash so that a machine finds the
// node of an exit's target by binary search; the start node is serialised
// on its own.

#include <cstddef>
#include <cstdint>

#include "resources/resource_key.h"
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

// The nodes of a loaded graph by name, in run-time storage: an
// open-addressed table of (name, node) slots behind this header, made after
// fix-up and freed on release, which answers what the binary search over
// the sorted nodes answers. Node names are string hashes, so one
// multiplication spreads them; at most half the slots are used, so most
// look-ups read one slot. An empty slot ends a search as a miss.
struct state_graph_index {
  struct slot {
    uint32_t name;
    state_graph_node* node;  // null: empty
  };
  uint32_t count;  // the node count it was made for
  uint32_t shift;  // 32 - log2 of the slot count
  uint32_t mask;   // slot count - 1
  uint32_t pad;

  static constexpr uint32_t spread = 0x9E3779B1u;
  uint32_t home(uint32_t name) const { return (name * spread) >> shift; }
  slot* slots() { return reinterpret_cast<slot*>(this + 1); }
  const slot* slots() const { return reinterpret_cast<const slot*>(this + 1); }
  const state_graph_node* find(uint32_t name) const {
    const slot* s = slots();
    for (uint32_t at = home(name);; at = (at + 1) & mask) {
      if (s[at].node == nullptr) return nullptr;
      if (s[at].name == name) return s[at].node;
    }
  }
};
static_assert(sizeof(state_graph_index) == 16);

struct state_graph {
  uint32_t name;  // the pack entry's name hash, written by the loader
  // An empty member in the data, whose fix-up and release do nothing and
  // whose bytes nothing reads: loaded, its first word holds the node index
  // (null when there is none) and its second stays as it lay.
  state_graph_index* index;
  uint32_t empty_member_rest;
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

  // The node of that name, or null: through the index, or by search_nodes
  // when there is none or nodes were added or removed since it was made (it
  // maps names to the node objects, so the array may move; a node replaced
  // in place needs build_index).
  const state_graph_node* find_node(uint32_t node_name) const {
    const state_graph_index* table = index;
    if (__builtin_expect(table == nullptr || table->count != nodes.count, 0)) return search_nodes(node_name);
    return table->find(node_name);
  }
  // Binary search over the nodes, comparing names as unsigned numbers.
  const state_graph_node* search_nodes(uint32_t node_name) const;
  // The index made for the nodes as they lie now (an old one freed); none
  // when the names do not ascend strictly, a slot is empty or the heap has
  // no room, and then find_node searches.
  void build_index();
  void free_index();
};
static_assert(sizeof(state_graph) == 36);
static_assert(offsetof(state_graph, index) == 4);
static_assert(offsetof(state_graph, nodes) == 12);
static_assert(offsetof(state_graph, start) == 32);

// The graph a machine id names (its type word must be 85): looked up in the
// given pack slot made current for the search, or in the current context
// when slot is null. Null when none is loaded.
state_graph* find_state_graph(resource_key machine_id, resource_pack_slot* slot);

void install_state_graph_resource_handler();
