#pragma once
// A state machine runs one state graph for an ai_core: it builds the state
// of the current node, ticks it every frame and follows the node's exit
// records to the next state, back to an interrupted one, or out of the
// machine. Machines nest: a state may launch a child machine (a layer) that
// runs beside it and hands an exit code back when it ends. Children tick
// before their parent.
//
// A machine and its states are touched only by their ai_core's frame job,
// under the core's machine lock.

#include <cstdint>
#include <vector>

#include "resources/resource_key.h"

class actor;
class enhanced_state;
struct ai_core;
struct state_graph;
struct state_graph_node;

class state_machine {
 public:
  enum : uint32_t {
    state_starting = 0,
    state_running = 1,
    state_waiting = 2,             // for the awaited child to go
    state_shutdown_requested = 3,  // ends once the children are gone
    state_running_shutdown = 4,
    state_exiting = 5,  // left as a layer; waits for its children
  };

  // Made by ai_core::create_machine; id is the graph's key (type 85).
  state_machine(ai_core* core, state_graph* graph, resource_key id);
  // Deletes the current state without deactivating it (the core's
  // destroy_machine has already done that) and leaves the parent. Children
  // are destroyed by their core (with the tree), not here.
  ~state_machine();
  state_machine(const state_machine&) = delete;
  state_machine& operator=(const state_machine&) = delete;

  // One step of this machine alone, by its state.
  void tick(float dt);
  // The children's trees first (depth first, in order), then this machine.
  void tick_tree(float dt);
  // Follows the current state's exit record for the code.
  void handle_exit(float dt, uint32_t code);
  // To the node of that name here, or through the launching parents.
  void goto_state(uint32_t name, uint32_t hand_over, uint32_t code);
  // Back to the remembered node with the remembered argument.
  void switch_state();
  // "previous_state", "initial_state", a node of the graph, or a node a
  // launching parent reaches.
  bool can_reach(uint32_t name) const;
  // State 3 on this machine and every descendant.
  void request_shutdown();
  // A child machine for the graph, made by the core with this as parent.
  state_machine* launch_layer(resource_key graph_id);
  // Waits (state 2) until the child is destroyed.
  void wait(state_machine* child);
  // Called by the core when a child is destroyed: it leaves the children,
  // and an awaiting machine stops waiting for it.
  void forget_child(state_machine* child);

  uint32_t get_state() const { return state; }
  ai_core* get_ai_core() const { return core; }
  actor* get_actor() const;
  state_graph* get_graph() const { return graph; }
  resource_key get_id() const { return id; }
  enhanced_state* get_current_state() const { return current; }
  const state_graph_node* get_current_node() const;
  const state_graph_node* get_previous_node() const { return previous_node; }
  state_machine* get_parent() const { return parent; }
  const std::vector<state_machine*>& get_children() const { return children; }
  state_machine* get_awaited_child() const { return awaited_child; }
  const state_graph_node* get_remembered_node() const { return remembered_node; }
  uint32_t get_remembered_argument() const { return remembered_argument; }
  uint32_t get_layer_exit_code() const { return layer_exit_code; }
  // True once the machine has ended (reported to its core, which destroys it).
  bool is_finished() const { return finished; }

  // Set by the core when it links a child.
  void adopt_child(state_machine* child);

 private:
  void finish();
  // A new state for the node, or null with a report.
  enhanced_state* make_state(const state_graph_node* node) const;

  uint32_t state;
  ai_core* core;
  state_graph* graph;
  enhanced_state* current;  // null before the first tick
  const state_graph_node* previous_node;
  state_machine* parent;  // null for a top-level machine
  std::vector<state_machine*> children;
  state_machine* awaited_child;
  const state_graph_node* remembered_node;
  uint32_t remembered_argument;
  uint32_t layer_exit_code;  // EXIT_WITH_FAILURE until the machine exits as a layer
  resource_key id;
  bool finished;
};


// The load-time check of a graph: a start node, and a state class the
// factory lists for every node. Reports each fault; the graph stays loaded
// (a machine of it then ends at once, or keeps its state at a node whose
// state cannot be made).
bool state_graph_check_states(const state_graph& graph);
