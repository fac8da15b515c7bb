#pragma once
// rappel_fire_state: the actor fires a rope from his rappel module's desired
// parameters (or hooks it at once) and idles while the tip flies; it ends
// with success once he hangs on the rope. Leaving it before he hangs lets
// the rope go.

#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"

class rappel_fire_state : public biped_idle_state {
  MASH_CLASS(rappel_fire_state, "rappel_fire_state", biped_idle_state)

 public:
  rappel_fire_state() {}

  // The idle's activation; then, with a rappel module, the rope fired (mode
  // 1) or hooked and attached (mode 0), the idle prepared with one update of
  // the animation at once, and the new rope's length from
  // "desired_rope_length".
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A held rope not yet attached is let go; then the idle's deactivation.
  void deactivate(const state_graph_node* next) override;
  // Failure without a rappel module; the idle's frame while the tip flies;
  // else the actor hangs on the held rope and the state succeeds.
  uint32_t frame_advance(float dt) override;
};

// Binds the rappel state classes (world start-up).
void bind_rappel_state_classes();
