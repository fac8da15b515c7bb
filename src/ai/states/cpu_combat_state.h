#pragma once
// The state an AI fighter runs while it attacks. The shared combat state
// plays the moves; this one says which: the fighter's combat brain prepares
// a chain of attacks (or a dodge or block chain that replaces it), the state
// copies the chain into its own queue, hands the shared state one attack
// and its targets at each move start, tells the animation about the next
// attack and keeps the fighter standing while it attacks.

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/cpu_combat_inode.h"

// The state's own queue of attacks; it owns the entries the brain hands it.
using attack_chain_list = std::vector<std::unique_ptr<attack_chain_entry>>;

class cpu_combat_state : public combat_state {
  MASH_CLASS(cpu_combat_state, "cpu_combat_state", combat_state)

 public:
  cpu_combat_state() : combat_module(nullptr), attack_queue(nullptr) {}
  ~cpu_combat_state() override;

  // The shared activation, then an empty queue, no targets and a first chain
  // (cleared first).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The shared deactivation, then the queue is freed.
  void deactivate(const state_graph_node* next) override;
  // The chain-clear request, one chain refresh (a dodge chain, else a block
  // chain, else the attack request), the shared frame, and the locomotion
  // stopped on a frame without exit unless the behaviour lets the fighter
  // move while attacking.
  uint32_t frame_advance(float dt) override;
  // The animation module and the combat brain.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The front attack's code (its parameter into *arg when given); 0 with an
  // empty queue, *arg untouched.
  int32_t get_initial_move_request(int32_t* arg) override;
  // The front attack's code and parameter; 38 (none) with an empty queue,
  // *arg untouched.
  int32_t choose_move_request(float dt, int32_t* arg) override;
  // A move started: the front attack leaves the queue, its live targets join
  // the state's up to the move's budget, and the brain's script may rewrite
  // the target lists.
  void on_move_started() override;
  // The shared variables, then the COMBAT_NEXT_* ones of the front attack.
  void update_als_target_params(als_inode* als, const combo_move_data* move) override;

  // Hands the brain's chain to the queue under the brain's lock: both
  // requests dropped, the queue emptied first when `clear`, the chain filled
  // when empty, every entry appended in order.
  void take_attack_chain(bool clear);
  // Frees every queued attack.
  void clear_attack_queue();
  uint32_t queued_attacks() const { return attack_queue != nullptr ? static_cast<uint32_t>(attack_queue->size()) : 0; }
  const attack_chain_entry* front_attack() const {
    return attack_queue != nullptr && !attack_queue->empty() ? attack_queue->front().get() : nullptr;
  }

  cpu_combat_inode* combat_module;   // looked up at activation; not owned
  attack_chain_list* attack_queue;   // made at activation, freed at deactivation
};

// A queue longer than this is reported: the brain keeps handing over chains
// faster than the moves use them.
inline constexpr uint32_t cpu_combat_queue_warning = 64;
