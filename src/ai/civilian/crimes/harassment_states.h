#pragma once
// The aggressor's state while it harasses the civilian it has walked up to:
// the two play a synchronised animation, the aggressor keeps turning towards
// whoever threatens it (its combat target, else the hero), and the
// harassment ends once that threat comes within 5 after the first second.
// Leaving it for a beat-up, a hostage hold or an abduction hold hands the
// victim on still bound; leaving it for anything else lets a harassed victim
// go. Either way the victim is scared.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"

struct ai_core;
class entity_base;

class harass_victim_state : public sync_anim_state {
  MASH_CLASS(harass_victim_state, "harass_victim_state", sync_anim_state)

 public:
  harass_victim_state() {}

  // The victim taken over as harassed (from its harassment approach, or
  // from this aggressor's abduction) and its animation hooked to the
  // aggressor's; then the pair's animation and the "harass_victim" line.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The victim scared and unhooked, then let go unless an escalation state
  // follows or the victim is bound to this aggressor in another crime.
  void deactivate(const state_graph_node* next) override;
  // The pair's frame; while it runs, harass_frame.
  uint32_t frame_advance(float dt) override;
  // EXIT_WITH_FAILURE once the victim is lost or no longer harassed; else
  // the aggressor faces the threat and EXIT_WITH_SUCCESS once, after the
  // first second in the state, the threat is strictly nearer than 5.
  uint32_t harass_frame();
  // The base list, the aggressor module, the animation and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The aggressor's found target.
  entity_base* get_slave_entity() override;
};
static_assert(sizeof(harass_victim_state) == 360);

// Whom a harassing aggressor watches: its combat target module's current
// target when it has one, else the game's hero (null without either).
entity_base* harassment_threat(ai_core* aggressor);

// Binds the state class to the state factory (with the other AI states).
void bind_harassment_state_classes();
