#pragma once
// States of the biped layer machine that only play an animation: the four
// obstacle moves the goto hands over to when it meets a climbable or
// vaultable obstacle, and a single animation that reacts to the
// "ANIM_ACTION" signals its animation raises (the base of states of other
// areas that act at a moment of their animation).

#include <cstdint>

#include "ai/framework/states/bases/anim_play_states.h"
#include "entity/events/event_registry.h"

// The animation carries the actor over the obstacle with his collisions off
// (the goto switched them off); whatever ends the state, including an
// interrupting exit, switches them back on.
#define RUVADE_OBSTACLE_ANIM_STATE(X)                                                                        \
  class X : public play_single_anim_state {                                                                  \
    MASH_CLASS(X, #X, play_single_anim_state)                                                                \
                                                                                                             \
   public:                                                                                                   \
    X() {}                                                                                                   \
    void deactivate(const state_graph_node* next) override;                                                  \
  };
RUVADE_OBSTACLE_ANIM_STATE(climb_up_on_goto_state)
RUVADE_OBSTACLE_ANIM_STATE(climb_over_goto_state)
RUVADE_OBSTACLE_ANIM_STATE(step_up_on_goto_state)
RUVADE_OBSTACLE_ANIM_STATE(vault_over_goto_state)
#undef RUVADE_OBSTACLE_ANIM_STATE

class generic_on_anim_signal_state : public play_single_anim_state {
  MASH_CLASS(generic_on_anim_signal_state, "generic_on_anim_signal_state", play_single_anim_state)

 public:
  generic_on_anim_signal_state() : last_seen(0), signals() {}

  // A loaded state holds no callback.
  void post_unmash() override;
  void release_members() override;
  // The idle activation, then a counting callback for get_signal_event on
  // the actor (the count starts at 0).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The callback detached, then the attack-enabled deactivation.
  void deactivate(const state_graph_node* next) override;
  // One on_signal for a frame in which any new signals arrived, however
  // many; then the single animation's frame.
  uint32_t frame_advance(float dt) override;

  // The signal counted: "ANIM_ACTION".
  virtual string_hash get_signal_event() const;
  // Called in a frame in which new signals arrived.
  virtual void on_signal(float dt, event_callback_ref& holder) {}

  uint32_t last_seen;  // the count at the last frame
  event_callback_ref signals;
};

// Binds the obstacle and signal states to the class registry and the state
// factory. Runs at world start-up with the other AI state classes.
void bind_anim_driven_state_classes();
