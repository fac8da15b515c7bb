/*
 * Runs the life of a graph state, from activation through its frames to deactivation, and turns an
 * exit code into a record of where to go. Activation binds the machine and node and keeps the
 * default transitions that apply; frame_advance asks these in order, then the timeout, and only
 * answers a code. resolve_exit reads the node for that code's target, while handles_exit_code
 * tells whether the node has a route for a code and caches part of its answers for the activation.
 * The state owns its transition list, and deactivation, release or destruction frees it.
 */
#include "ai/framework/states/enhanced_state.h"

#include <algorithm>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/exit_records.h"
#include "ai/data/state_graph.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/damage_interface.h"

// Keeps the order of first insertion. Each call searches the whole list, so the cost grows with
// its length.
void string_hash_list_add_unique(std::vector<uint32_t>& list, uint32_t hash) {
  if (std::find(list.begin(), list.end(), hash) == list.end()) list.push_back(hash);
}

void resource_key_list_add_unique(std::vector<resource_key>& list, resource_key key) {
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

namespace {

constexpr uint32_t kind_puppet = 9;
constexpr uint32_t switch_state_name = mash_name_hash("switch_state");
constexpr uint32_t current_state_name = mash_name_hash("current_state");

bool node_has(const state_graph_node* node, uint32_t name) {
  return node != nullptr && exit_record_present(node->params, name);
}

// The exit codes (1 and up, in order) that have a timeout name.
const std::vector<uint32_t>& timed_codes() {
  // Built once, on the first call, and shared by every state afterwards. A name of 0 in the table
  // means that the code has no timeout.
  static const std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> out;
    for (uint32_t code = 1; code < state_exit_code_count; ++code)
      if (timeout_with_names[code] != 0) out.push_back(code);
    return out;
  }();
  return codes;
}

// The lowest code whose timeout name `has` finds: only a few codes have a
// timeout name at all, so those are listed once and the rest not asked.
template <typename Has>
uint32_t lowest_timed_code(Has&& has) {
  // The codes are in ascending order, so the first hit is the lowest: if a node names the timeouts
  // of codes 4 and 9, the answer is 4.
  for (const uint32_t code : timed_codes())
    if (has(timeout_with_names[code])) return code;
  return NO_EXIT;
}

// What an activation reads of its node: the lowest code whose timeout the
// node names, and the event to raise on activation (0: none).
struct activation_reads {
  uint32_t timeout_code = NO_EXIT;
  uint32_t event = 0;
};

// The same answers as node_has for each timed code and node_hash for
// "raise_event_on_activate", read in one pass without the lock; when that
// read does not stand (a write overlapped it) each is read again on its own.
activation_reads read_activation(const state_graph_node* node) {
  activation_reads out;
  if (node == nullptr) return out;
  const param_list& params = node->params;
  // A list that never held a value names no timeout and no event.
  if (__atomic_load_n(&params.entries, __ATOMIC_ACQUIRE) == nullptr) return out;
  const bool stands = params.read_unlocked(exit_record_name::raise_event_on_activate, [&](const param_base* event) {
    out = activation_reads{};
    if (event != nullptr) event->get_hash(&out.event);
    out.timeout_code = lowest_timed_code([&](uint32_t name) { return params.lookup(name) != nullptr; });
  });
  if (stands) return out;
  // Both fields are written again, so nothing from the read that did not stand survives.
  out.timeout_code = lowest_timed_code([&](uint32_t name) { return node_has(node, name); });
  out.event = node_hash(node, exit_record_name::raise_event_on_activate);
  return out;
}

// The code an exit-layer parameter hands to the parent.
uint32_t layer_code(const state_graph_node* node, uint32_t name, uint32_t code) {
  const int32_t v = node->params.get_int(name, 0, nullptr);
  // A negative value passes the code on, a positive one means success and 0 means failure: code 7
  // stays 7 with -1, and becomes EXIT_WITH_SUCCESS with 2.
  if (v < 0) return code;
  return v > 0 ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{EXIT_WITH_FAILURE};
}

// A code beyond the table gets 0, the same answer as a code without a name, for which node_hash in
// turn answers 0.
uint32_t per_code_name(const uint32_t (&table)[state_exit_code_count], uint32_t code) {
  return code < state_exit_code_count ? table[code] : 0;
}

}  // namespace

uint32_t node_hash(const state_graph_node* node, uint32_t name) {
  if (node == nullptr || name == 0) return 0;
  uint32_t value = 0;
  node->params.get_hash(&value, name, 0, nullptr);
  return value;
}

enhanced_state::enhanced_state()
    : node(nullptr),
      machine(nullptr),
      argument(0),
      time_in_state(0.0f),
      timeout_code(NO_EXIT),
      transitions(nullptr),
      hand_over(0),
      known_codes{},
      handled_codes{} {}

enhanced_state::~enhanced_state() { clear_default_transitions(); }

// A loaded state starts unbound. The list pointer matters most, since clear_default_transitions
// would walk and delete whatever it pointed to. The remaining working fields are set on
// activation.
void enhanced_state::post_unmash() {
  node = nullptr;
  machine = nullptr;
  transitions = nullptr;
}

void enhanced_state::release_members() { clear_default_transitions(); }

// The member is cleared before the walk, so a detach that leads back here finds nothing to do and
// no transition is deleted twice. For the same reason the destructor may run after deactivate or
// release_members. From the destructor, detach sees only the enhanced_state part, as the derived
// part is already gone.
void enhanced_state::clear_default_transitions() {
  if (transitions == nullptr) return;
  std::vector<default_state_transition*>* list = transitions;
  transitions = nullptr;
  for (default_state_transition* t : *list) {
    t->detach(this);
    delete t;
  }
  delete list;
}

actor* enhanced_state::get_actor() const { return machine != nullptr ? machine->get_actor() : nullptr; }
ai_core* enhanced_state::get_ai_core() const { return machine != nullptr ? machine->get_ai_core() : nullptr; }

void enhanced_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node*,
                              uint32_t arg) {
  // Set first, because get_ai_core and get_actor below go through the machine.
  machine = m;
  node = n;
  argument = arg;
  if (ai_core* core = get_ai_core()) core->state_category = get_category();

  hand_over = 0;
  time_in_state = 0.0f;
  // The lowest code whose timeout the node names, read with the event to
  // raise.
  const activation_reads reads = read_activation(node);
  timeout_code = reads.timeout_code;
  // Answers cached for the last node must not carry over. This has to come before the transitions
  // are evaluated, since state_handles may already fill the masks then. Four words of 32 bits
  // cover codes 0 to 127, more than the 105 that can occur.
  for (uint32_t i = 0; i < 4; ++i) known_codes[i] = handled_codes[i] = 0;

  if (reads.event != 0) {
    if (actor* a = get_actor()) a->raise_event(reads.event);
  }

  if (node == nullptr) return;
  const mash_vector<uint32_t>& hashes = node->transitions.list;
  for (uint32_t i = 0; i < hashes.count; ++i) {
    default_state_transition* t = create_state_transition_from_hash(hashes[i]);
    if (t == nullptr) continue;
    t->evaluate(this);
    if (t->enabled == 0) {
      // One that does not apply is detached too, because its evaluation may already have left
      // something on the actor.
      t->detach(this);
      delete t;
      continue;
    }
    // Made only for the first one kept, so a null list means that there is nothing to poll.
    if (transitions == nullptr) transitions = new std::vector<default_state_transition*>();
    transitions->push_back(t);
  }
}

void enhanced_state::deactivate(const state_graph_node*) {
  if (const uint32_t event = node_hash(node, exit_record_name::raise_event_on_deactivate)) {
    if (actor* a = get_actor()) a->raise_event(event);
  }
  // The machine and node are still set here, so a detach can reach the actor and the node's
  // parameters.
  clear_default_transitions();
  if (ai_core* core = get_ai_core()) core->state_category = 0;
}

uint32_t enhanced_state::frame_advance(float dt) {
  // An animation state may protect the actor for a while from its start:
  // the first layer's state, in the frame it is entered, hands its
  // "als_invulnerability_timer" to the damage interface.
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    const als::state_machine* first = als->get_layer_machine(0);
    actor* a = first != nullptr && first->is_state_changed() ? get_actor() : nullptr;
    if (damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr) {
      // The default of 0 leaves the damage interface's timer untouched when the animation names no
      // time.
      const float t = als->get_float_param_or_default(exit_record_name::als_invulnerability_timer, 0, 0.0f, nullptr);
      if (t > 0.0f) d->set_invulnerability_timer(t);
    }
  }
  // Cleared every frame, so a value that resolve_exit passes on was set after this point and is
  // not left over from an earlier frame.
  hand_over = 0;
  time_in_state += dt;
  if (transitions != nullptr) {
    for (default_state_transition* t : *transitions) {
      if (t->active == 0 || !t->condition(this, dt)) continue;
      const uint32_t code = t->get_exit_code(this);
      // A transition may fire and still answer NO_EXIT; the ones after it, and then the timeout,
      // get their turn.
      if (code != NO_EXIT) return code;
    }
  }
  if (timeout_code != NO_EXIT && node != nullptr) {
    const float limit = node->params.get_float(timeout_with_names[timeout_code], 0.0f, nullptr);
    // Strictly greater: with a limit of 2.0 and frames of 0.5, the fourth frame reaches 2.0 and
    // stays, and the fifth, at 2.5, ends the state. A transition that fires in the same frame goes
    // first.
    if (time_in_state > limit) return timeout_code;
  }
  return NO_EXIT;
}

void enhanced_state::collect_required_inodes(std::vector<uint32_t>&) {}
void enhanced_state::collect_required_layers(std::vector<resource_key>&) {}
bool enhanced_state::uses_exit_parameters() { return true; }
bool enhanced_state::is_combat_state() { return false; }
bool enhanced_state::is_slim_run() { return false; }
bool enhanced_state::check_obstacle_hop() { return false; }
uint32_t enhanced_state::get_category() { return 0; }

bool enhanced_state::handles_exit_code(uint32_t code, bool include_always) {
  // 106 (and anything above 105, which is taken as 106) is "no exit": no
  // record routes it, not even an "always" one.
  code = clamp_exit_code(code);
  if (code == NO_EXIT) return false;
  // One bit per code: code 37 is bit 5 of word 1.
  const uint32_t word = code >> 5;
  const uint32_t bit = 1u << (code & 31);
  // A cached yes serves both forms of the question, since include_always can only add routes. A
  // cached no settles only the form without it, as "exit_layer_always" may still take the code.
  if (known_codes[word] & bit) {
    if (handled_codes[word] & bit) return true;
    if (!include_always) return false;
  }
  bool handled = false;
  const uint32_t to = node_hash(node, per_code_name(to_state_on_names, code));
  const uint32_t always = node_hash(node, exit_record_name::to_state_always);
  // A target state counts only when the machine can reach it, otherwise the next record is tried;
  // for an exit layer its presence is enough.
  if (to != 0 && machine != nullptr && machine->can_reach(to)) {
    handled = true;
  } else if (always != 0 && machine != nullptr && machine->can_reach(always)) {
    handled = true;
  } else if (node_has(node, per_code_name(exit_layer_on_names, code))) {
    handled = true;
  } else if (include_always && node_has(node, exit_record_name::exit_layer_always)) {
    handled = true;
  }
  // Only the form without "exit_layer_always" is stored. Caching the wider one would make later
  // narrow questions answer yes on the strength of that record. A stored answer stands until the
  // next activation, even if what the machine can reach changes.
  if (!include_always) {
    known_codes[word] |= bit;
    if (handled) handled_codes[word] |= bit;
  }
  return handled;
}

void enhanced_state::resolve_exit(state_exit_record& out, float, uint32_t code) {
  // Reset first, so each early return below leaves an empty record and not the caller's old one.
  out = state_exit_record{};
  code = clamp_exit_code(code);
  if (code == EXIT_WITH_PUPPET) {
    // The target comes from the puppet module; an actor without one has
    // nowhere to go.
    ai_core* core = get_ai_core();
    info_node* puppet = core != nullptr ? core->get_inode(kind_puppet) : nullptr;
    if (puppet == nullptr) return;
    // Held over the read and both writes, so a request stored under this lock cannot slip in
    // between and be wiped by the clearing. The request is moved from switch_state to
    // current_state, so it is not taken a second time.
    recursive_lock_guard hold(&puppet->params().lock);
    uint32_t target = 0;
    puppet->params().get_hash(&target, switch_state_name, 0, nullptr);
    puppet->params().set_hash(switch_state_name, 0);
    puppet->params().set_hash(current_state_name, target);
    out = {state_exit_record::kind_goto, target, code, hand_over};
    return;
  }
  if (node == nullptr) return;

  auto build = [&](uint32_t to_name, uint32_t layer_name) {
    if (node_has(node, to_name)) {
      const uint32_t t = node_hash(node, to_name);
      // Two names are not states but directions. For the previous state, an interrupt node answers
      // kind_back with no target, code or hand-over; other nodes go to the previous node by name,
      // with target 0 when there is none. For the initial state, the target is the graph's start
      // node, again 0 when there is none.
      if (t == exit_record_name::previous_state) {
        if (node->flags & state_graph_node::flag_interrupt) {
          out = {state_exit_record::kind_back, 0, NO_EXIT, 0};
          return;
        }
        const state_graph_node* previous = machine != nullptr ? machine->get_previous_node() : nullptr;
        out = {state_exit_record::kind_goto, previous != nullptr ? previous->name : 0, code, hand_over};
      } else if (t == exit_record_name::initial_state) {
        const state_graph* graph = machine != nullptr ? machine->get_graph() : nullptr;
        const uint32_t start = graph != nullptr && graph->start != nullptr ? graph->start->name : 0;
        out = {state_exit_record::kind_goto, start, code, hand_over};
      } else {
        out = {state_exit_record::kind_goto, t, code, hand_over};
      }
      return;
    }
    // Reached only when the node has no target under to_name, so a state target wins over an exit
    // layer for the same code.
    if (node_has(node, layer_name))
      out = {state_exit_record::kind_exit_layer, 0, layer_code(node, layer_name, code), hand_over};
  };

  const uint32_t to_name = per_code_name(to_state_on_names, code);
  const uint32_t layer_name = per_code_name(exit_layer_on_names, code);
  // A record for this very code comes first, then "exit_layer_always", and to_state_always last.
  // With none of them the record stays empty.
  if (node_has(node, to_name) || node_has(node, layer_name)) {
    build(to_name, layer_name);
  } else if (node_has(node, exit_record_name::exit_layer_always)) {
    build(0, exit_record_name::exit_layer_always);
  } else if (code != EXIT_MACHINE_BY_REQUEST && node_has(node, exit_record_name::to_state_always)) {
    build(exit_record_name::to_state_always, 0);
  }
}
