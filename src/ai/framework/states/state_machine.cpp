/*
 * Steps a state graph for an actor, one tick at a time, branching on the machine's own state
 * value. A running tick asks the current state for an exit code; handle_exit has that state
 * resolve the code into a record, which leads to goto_state, switch_state or the end of the layer.
 * Ending has two stages: finish only marks the machine and tells the core, and a parent keeps
 * waiting until the child has left its list through forget_child. The functions at the end check
 * that a graph's nodes name state classes that can be made.
 */
#include "ai/framework/states/state_machine.h"

#include <algorithm>
#include <cstdio>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/exit_records.h"
#include "ai/data/state_graph.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "resources/handlers/resource_handler.h"

namespace {

constexpr uint32_t kind_als = 10;

// Whether the state launched the layer that runs the graph `id`.
bool launched(enhanced_state* state, resource_key id) {
  if (state == nullptr || !state->is_a(launch_layer_state::mash_class_hash)) return false;
  resource_key layer;
  return *static_cast<const launch_layer_state*>(state)->get_layer_key(&layer) == id;
}

bool has_node(const state_graph* graph, uint32_t name) {
  return graph != nullptr && graph->find_node(name) != nullptr;
}

}  // namespace

state_machine::state_machine(ai_core* c, state_graph* g, resource_key graph_id)
    : state(state_starting),
      core(c),
      graph(g),
      current(nullptr),
      previous_node(nullptr),
      parent(nullptr),
      awaited_child(nullptr),
      remembered_node(nullptr),
      remembered_argument(0),
      layer_exit_code(EXIT_WITH_FAILURE),
      id(graph_id),
      finished(false) {}

state_machine::~state_machine() {
  delete current;
  current = nullptr;
  if (parent != nullptr) parent->forget_child(this);
  // A child that outlives this machine must not call forget_child on it from its own destructor.
  for (state_machine* child : children) child->parent = nullptr;
}

actor* state_machine::get_actor() const { return core != nullptr ? core->get_actor() : nullptr; }

const state_graph_node* state_machine::get_current_node() const {
  return current != nullptr ? current->get_node() : nullptr;
}

void state_machine::adopt_child(state_machine* child) {
  if (child == nullptr) return;
  child->parent = this;
  if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
}

void state_machine::forget_child(state_machine* child) {
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  if (awaited_child == child) awaited_child = nullptr;
}

// The wait ends when forget_child clears awaited_child, not when the child finishes. Waiting on
// null lasts only until the next tick.
void state_machine::wait(state_machine* child) {
  state = state_waiting;
  awaited_child = child;
}

void state_machine::finish() {
  if (finished) return;
  finished = true;
  if (core != nullptr) core->mark_machine_finished(this);
}

enhanced_state* state_machine::make_state(const state_graph_node* node) const {
  enhanced_state* made = create_state_from_hash(node->class_hash);
  if (made == nullptr)
    debug_printf("state machine 0x%08x: no state class 0x%08x for node 0x%08x\n", id.name, node->class_hash,
                 node->name);
  return made;
}

void state_machine::tick(float dt) {
  if (finished) return;
  switch (state) {
    case state_starting: {
      uint32_t code = NO_EXIT;
      if (info_node* als = core != nullptr ? core->get_inode(kind_als) : nullptr) {
        uint32_t name = 0;
        als->params().get_hash(&name, exit_record_name::sync_state_exit_code, 0, nullptr);
        code = exit_code_from_name(string_hash(name));
      }
      const state_graph_node* start = graph != nullptr ? graph->start : nullptr;
      if (start == nullptr) {
        // Nothing to run: the machine ends at once as a failed layer.
        debug_printf("state machine 0x%08x: the graph has no start node\n", id.name);
        layer_exit_code = EXIT_WITH_FAILURE;
        finish();
        return;
      }
      current = make_state(start);
      if (current == nullptr) {
        layer_exit_code = EXIT_WITH_FAILURE;
        finish();
        return;
      }
      current->activate(this, start, nullptr, 0);
      // Set before the code is handled, because an exit may move the machine on to state_exiting,
      // which a later write would undo. The nested tick also needs it, or it would start the
      // machine again.
      state = state_running;
      // On an ordinary start the state gets its first frame in this same tick. With a sync code it
      // is activated but not advanced; if it cannot follow the code, its first frame comes with
      // the next tick.
      if (code == NO_EXIT) {
        tick(dt);
      } else if (current->uses_exit_parameters() && current->handles_exit_code(code, false)) {
        handle_exit(dt, code);
      }
      return;
    }
    case state_running:
    case state_running_shutdown: {
      if (current == nullptr) return;
      const uint32_t code = clamp_exit_code(current->frame_advance(dt));
      if (code != NO_EXIT) handle_exit(dt, code);
      return;
    }
    case state_waiting:
      if (awaited_child == nullptr) {
        state = state_running;
        tick(dt);
      }
      return;
    case state_shutdown_requested: {
      // Shutdown goes bottom up: a finished child still counts here until it is destroyed.
      if (!children.empty()) return;
      state = state_running_shutdown;
      // goto_state builds the new state before it deletes the old one, so their addresses differ
      // and the comparison below shows whether the request led to another state. That state then
      // keeps running under state_running_shutdown; if the old one is still in place, the machine
      // ends.
      enhanced_state* before = current;
      if (before != nullptr) handle_exit(dt, EXIT_MACHINE_BY_REQUEST);
      if (finished) return;
      if (current != nullptr && current != before)
        tick(dt);
      else
        finish();
      return;
    }
    case state_exiting:
      if (children.empty()) finish();
      return;
    default:
      return;
  }
}

void state_machine::tick_tree(float dt) {
  // By index: a child's step may launch layers here (through a goto of an
  // ancestor), which appends to the vector.
  for (size_t i = 0; i < children.size(); ++i) children[i]->tick_tree(dt);
  tick(dt);
}

void state_machine::handle_exit(float dt, uint32_t code) {
  code = clamp_exit_code(code);
  if (current == nullptr || code == NO_EXIT) return;  // nothing to follow
  state_exit_record record;
  current->resolve_exit(record, dt, code);
  switch (record.kind) {
    case state_exit_record::kind_goto:
      goto_state(record.target, record.hand_over, code);
      return;
    case state_exit_record::kind_back:
      switch_state();
      return;
    case state_exit_record::kind_exit_layer:
      layer_exit_code = clamp_exit_code(record.code);
      if (children.empty()) {
        finish();
      } else {
        // The exit code is already fixed. state_exiting only waits, so the current state gets no
        // more frames.
        state = state_exiting;
        for (state_machine* child : children) child->request_shutdown();
      }
      return;
    default:
      return;
  }
}

void state_machine::goto_state(uint32_t name, uint32_t hand_over, uint32_t code) {
  code = clamp_exit_code(code);
  const state_graph_node* node = graph != nullptr ? graph->find_node(name) : nullptr;
  if (node == nullptr) {
    // Up to the first ancestor that knows the name; the layer below it must
    // be the one its current state launched.
    state_machine* below = this;
    state_machine* ancestor = parent;
    while (ancestor != nullptr && !has_node(ancestor->graph, name)) {
      below = ancestor;
      ancestor = ancestor->parent;
    }
    // The search goes up by graph alone. With A over B over C, a name that C and B lack but A has
    // makes B the machine below, so A's current state must have launched B; otherwise the request
    // is dropped and nothing changes.
    if (ancestor == nullptr || !launched(ancestor->current, below->id)) return;
    // request_shutdown sets the state back to 3, which would make a machine that is already
    // shutting down or exiting begin again.
    if (below->state != state_shutdown_requested && below->state != state_running_shutdown &&
        below->state != state_exiting)
      below->request_shutdown();
    // Neither the hand-over nor the code goes up, so the ancestor's new state gets argument 0 and
    // no exit event is raised.
    ancestor->goto_state(name, 0, NO_EXIT);
    return;
  }

  // Built before anything changes: a node whose class cannot be made keeps
  // the current state running.
  enhanced_state* next = make_state(node);
  if (next == nullptr) return;

  const state_graph_node* current_node = get_current_node();
  const bool was_interrupt = current_node != nullptr && (current_node->flags & state_graph_node::flag_interrupt);
  const bool is_interrupt = (node->flags & state_graph_node::flag_interrupt) != 0;
  // Only entering or leaving an interrupt changes the remembered pair: b to i remembers b, i to a
  // second interrupt keeps b, and i to an ordinary node through goto_state forgets it.
  if (!was_interrupt && is_interrupt) {
    remembered_node = current_node;
    remembered_argument = current != nullptr ? current->get_argument() : 0;
  } else if (was_interrupt && !is_interrupt) {
    remembered_node = nullptr;
    remembered_argument = 0;
  }
  previous_node = current_node;

  // The range test keeps the index inside the table, since the code may be NO_EXIT here. The event
  // is named by the node being left and raised before that node's state is deactivated.
  if (code >= 1 && code < state_exit_code_count && current != nullptr && current->uses_exit_parameters() &&
      current_node != nullptr && raise_event_on_names[code] != 0) {
    uint32_t event = 0;
    current_node->params.get_hash(&event, raise_event_on_names[code], 0, nullptr);
    if (event != 0) {
      if (actor* a = get_actor()) a->raise_event(event);
    }
  }

  if (current != nullptr) {
    current->deactivate(node);
    delete current;
  }
  current = next;
  current->activate(this, node, previous_node, hand_over);
}

// Unlike goto_state, this leaves previous_node and the remembered pair as they are and raises no
// exit event itself. With nothing remembered, or a class that cannot be made, the current state
// stays.
void state_machine::switch_state() {
  if (remembered_node == nullptr) return;
  const state_graph_node* target = remembered_node;
  enhanced_state* next = make_state(target);
  if (next == nullptr) return;
  const state_graph_node* old_node = get_current_node();
  if (current != nullptr) {
    current->deactivate(target);
    delete current;
  }
  current = next;
  current->activate(this, target, old_node, remembered_argument);
}

bool state_machine::can_reach(uint32_t name) const {
  if (name == exit_record_name::previous_state || name == exit_record_name::initial_state) return true;
  if (has_node(graph, name)) return true;
  // Each step up must pass through a state that launched the machine below it.
  if (parent != nullptr && launched(parent->current, id)) return parent->can_reach(name);
  return false;
}

void state_machine::request_shutdown() {
  state = state_shutdown_requested;
  for (state_machine* child : children) child->request_shutdown();
}

state_machine* state_machine::launch_layer(resource_key graph_id) {
  return core != nullptr ? core->create_machine(this, graph_id, nullptr) : nullptr;
}

namespace {

// A hash the factory lists, or one a test has bound (only the factory can
// say, by making one).
bool names_state_class(uint32_t class_hash) {
  if (state_class_index(class_hash) >= 0) return true;
  enhanced_state* made = create_state_from_hash(class_hash);
  delete made;
  return made != nullptr;
}

bool check_node(const state_graph_node* node) {
  // A null node passes here, since the caller reports a missing start node itself.
  if (node == nullptr || names_state_class(node->class_hash)) return true;
  debug_printf("state graph: node 0x%08x names no state class (0x%08x)\n", node->name, node->class_hash);
  // No machine can enter the node: a graph loaded from a pack charges its
  // pack with the refusal.
  char why[80];
  // The text comes to 61 characters plus the terminator, so it fits the buffer.
  snprintf(why, sizeof why, "state graph node 0x%08x names no state class (0x%08x)", node->name, node->class_hash);
  resource_load_refused(why);
  return false;
}

}  // namespace

bool state_graph_check_states(const state_graph& graph) {
  bool good = true;
  if (graph.start == nullptr) {
    debug_printf("state graph: no start node; a machine of it ends at once\n");
    good = false;
  }
  // check_node stands to the left of && so that the nodes after a faulty one are still checked and
  // reported.
  for (uint32_t i = 0; i < graph.nodes.count; ++i) good = check_node(graph.nodes.data[i]) && good;
  return check_node(graph.start) && good;
}
