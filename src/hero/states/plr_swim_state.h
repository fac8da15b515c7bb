#pragma once
// The hero swims while he is inside a water box: the "Swimming" animation,
// the standing interface's swimming bit held for the whole swim, and out of
// the water by a jump, onto a crawlable surface, or standing once no water
// box holds him any more. Hero state id 13.

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"

class plr_swim_state : public enhanced_state {
  MASH_CLASS(plr_swim_state, "plr_swim_state", enhanced_state)

 public:
  plr_swim_state() {}

  // The base activation, the swim id, "Swimming", the swimming bit, and the
  // velocity cancelled.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base deactivation, then the swimming bit cleared.
  void deactivate(const state_graph_node* next) override;
  // The base's exit; else JUMP, CRAWL where routed; 106 while in water;
  // STAND where routed once out of it.
  uint32_t frame_advance(float dt) override;
};
