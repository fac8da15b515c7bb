#pragma once
// The base of every AI and hero behaviour: a state runs inside a state
// machine, once per frame, and answers a state_exit_code (106: keep running).
// Its graph node says, through parameters named per exit code, what follows
// each code (to_state_on_..., exit_layer_on_..., raise_event_on_...,
// timeout_with_...). A state object serves one activation at a time; the
// machine builds a fresh one from the node's class hash for every entry.

#include <cstdint>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/resource_key.h"

class actor;
class default_state_transition;
class state_machine;
struct ai_core;
struct state_graph_node;

// A hash parameter of a graph node (0 without the node, the name or the
// parameter).
uint32_t node_hash(const state_graph_node* node, uint32_t name);

// What a state's exit leads to (filled by enhanced_state::resolve_exit).
struct state_exit_record {
  enum : uint32_t {
    kind_goto = 0,        // go to the named state
    kind_back = 1,        // back to the remembered (interrupted) state
    kind_exit_layer = 2,  // end the machine; code is handed to the parent
    kind_nothing = 3,     // nothing happens
  };
  uint32_t kind = kind_nothing;
  uint32_t target = 0;  // node name (string_hash) for kind_goto
  uint32_t code = NO_EXIT;
  uint32_t hand_over = 0;  // becomes the next state's argument
};
static_assert(sizeof(state_exit_record) == 16);

// Codes above 105 mean "none" wherever a table or a cache is indexed.
inline uint32_t clamp_exit_code(uint32_t code) { return code > NO_EXIT ? uint32_t{NO_EXIT} : code; }

// Appends a value unless the list already holds it.
void string_hash_list_add_unique(std::vector<uint32_t>& list, uint32_t hash);
void resource_key_list_add_unique(std::vector<resource_key>& list, resource_key key);

// Adds nothing to the mashable root; the class chain names it.
class base_state : public mash_virtual_base {
  MASH_CLASS(base_state, "base_state", mash_virtual_base)

 public:
  base_state() {}
};

class enhanced_state : public base_state {
  MASH_CLASS(enhanced_state, "enhanced_state", base_state)

 public:
  enhanced_state();
  ~enhanced_state() override;

  // After in-place loading: node, machine and the transitions are not data.
  void post_unmash() override;
  // Releases the default transitions (clear_default_transitions).
  void release_members() override;

  // Stores machine, node and argument, takes the node's time-out, raises
  // "raise_event_on_activate" and keeps the default transitions that apply.
  virtual void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                        uint32_t argument);
  // Raises "raise_event_on_deactivate", detaches and deletes the transitions
  // and clears the core's current-state category.
  virtual void deactivate(const state_graph_node* next);
  // The base frame: invulnerability hand-over from the animation layer, time
  // in state, the kept transitions in order, then the time-out.
  virtual uint32_t frame_advance(float dt);
  // Class hashes of the module kinds the state needs.
  virtual void collect_required_inodes(std::vector<uint32_t>& list);
  // Ids of the graphs the state launches as layers.
  virtual void collect_required_layers(std::vector<resource_key>& list);
  // Gates the sync exit, the raise_event_on_... events and the status bits.
  virtual bool uses_exit_parameters();
  virtual bool is_combat_state();
  virtual bool is_slim_run();
  virtual bool check_obstacle_hop();
  // What the code leads to from this node.
  virtual void resolve_exit(state_exit_record& out, float dt, uint32_t code);
  // Copied into the core's current-state category on activation (0 ordinary,
  // 1 idle family, 3 wounded, 4 death).
  virtual uint32_t get_category();

  // Whether the node routes the code (a reachable to_state_on_... name, a
  // reachable "to_state_always", an exit_layer_on_... parameter, and with
  // include_always "exit_layer_always"). Answers without include_always are
  // cached in the two masks.
  bool handles_exit_code(uint32_t code, bool include_always);

  actor* get_actor() const;
  ai_core* get_ai_core() const;
  state_machine* get_machine() const { return machine; }
  const state_graph_node* get_node() const { return node; }
  uint32_t get_argument() const { return argument; }
  float get_time_in_state() const { return time_in_state; }
  uint32_t get_timeout_code() const { return timeout_code; }
  const std::vector<default_state_transition*>* get_transitions() const { return transitions; }
  uint32_t get_hand_over() const { return hand_over; }
  void set_hand_over(uint32_t value) { hand_over = value; }

  // Tells each kept transition, in order, that its state ends (detach), then
  // deletes it, and drops the list; nothing when none is kept. Teardown and
  // the member release end here; a second call finds nothing.
  void clear_default_transitions();

 protected:
  const state_graph_node* node;
  state_machine* machine;
  uint32_t argument;
  float time_in_state;
  uint32_t timeout_code;
  std::vector<default_state_transition*>* transitions;  // null when none is kept
  uint32_t hand_over;
  uint32_t known_codes[4];    // bit n: the answer for code n is cached
  uint32_t handled_codes[4];  // bit n: code n is handled

};
static_assert(sizeof(enhanced_state) == 64);
