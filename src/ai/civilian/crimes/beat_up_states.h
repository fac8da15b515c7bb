#pragma once
// A beat-up is an ordinary AI fight whose opponent is a civilian victim: the
// aggressor runs the usual combat idle, move-to-attack and combat-brain
// states with the victim as its desired combat target, and leaves the fight
// (EXIT_WITH_THREAT_LOST) when the victim is lost or another opponent turns
// up, or takes the victim hostage (EXIT_WITH_TAKE_HOSTAGE) when that
// opponent is of the law. Moving between the three keeps the victim and the
// target; leaving them for anything else lets the victim go, except that a
// hostage taking or an abduction keeps it bound.
//
// The victim meanwhile faces its attacker and tries to run away at random
// moments: every 2 to 4 seconds, half the attempts succeed (EXIT_WITH_FLEE).

#include <cstdint>
#include <vector>

#include "ai/states/combat_idle_states.h"
#include "ai/states/cpu_combat_state.h"
#include "ai/states/generic_sync_states.h"

class civ_beat_up_state : public generic_combat_idle_state {
  MASH_CLASS(civ_beat_up_state, "civ_beat_up_state", generic_combat_idle_state)

 public:
  civ_beat_up_state() {}

  // The combat idle's activation; a victim not yet beaten that may still be
  // claimed is marked beaten; the victim becomes the desired combat target.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Unless another beat-up state follows, the desired target is dropped;
  // the victim too, unless a hostage taking or an abduction follows.
  void deactivate(const state_graph_node* next) override;
  // EXIT_WITH_THREAT_LOST without a beaten victim; while the combat idle
  // runs, EXIT_WITH_THREAT_LOST for another actor the aggressor has seen as
  // its target (threat level 4 or more), EXIT_WITH_TAKE_HOSTAGE when that
  // actor is of the law. Any other exit of the combat idle as it is.
  uint32_t frame_advance(float dt) override;
  // The base list, the aggressor module, the animation, the voice box and
  // the combat target module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

static_assert(sizeof(civ_beat_up_state) == 344);

class civ_beat_up_move_to_attack_state : public generic_move_to_attack_state {
  MASH_CLASS(civ_beat_up_move_to_attack_state, "civ_beat_up_move_to_attack_state", generic_move_to_attack_state)

 public:
  civ_beat_up_move_to_attack_state() {}

  // Unless another beat-up state follows: the victim let go and the desired
  // target dropped.
  void deactivate(const state_graph_node* next) override;
  // EXIT_WITH_THREAT_LOST without a beaten victim or when the combat target
  // is anyone else; else the base frame's exit.
  uint32_t frame_advance(float dt) override;
  // The base list, the aggressor module, the animation and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

static_assert(sizeof(civ_beat_up_move_to_attack_state) == 340);

class civ_beat_up_cpu_combat_state : public cpu_combat_state {
  MASH_CLASS(civ_beat_up_cpu_combat_state, "civ_beat_up_cpu_combat_state", cpu_combat_state)

 public:
  civ_beat_up_cpu_combat_state() {}

  // As the move-to-attack state's.
  void deactivate(const state_graph_node* next) override;
  // The base list, the aggressor module, the animation and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

static_assert(sizeof(civ_beat_up_cpu_combat_state) == 764);

class civ_beat_up_victim_state : public biped_idle_state {
  MASH_CLASS(civ_beat_up_victim_state, "civ_beat_up_victim_state", biped_idle_state)

 public:
  civ_beat_up_victim_state() : flee_timer(0.0f) {}

  // The idle's activation, the first escape 2 to 4 s away, the morale reset.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The idle frame's exit; else the victim faces its aggressor and, while it
  // is approached for or beaten in a beat-up, tries to escape each time the
  // timer runs out (EXIT_WITH_FLEE for half of the attempts); once the
  // record says anything else, EXIT_WITH_SUCCESS.
  uint32_t frame_advance(float dt) override;
  // The base list and the civilian module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  float flee_timer;  // seconds to the next escape attempt
};
static_assert(sizeof(civ_beat_up_victim_state) == 344);

// The time to a beaten victim's next escape attempt: 3 + u, u uniform in
// [-1, 1] (one draw).
float beat_up_flee_delay();

// Binds the state classes to the state factory (with the other AI states).
void bind_beat_up_state_classes();
