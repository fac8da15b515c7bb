#pragma once
// A default transition of an AI state: a reason, common to many states, for
// the state to end (a fall, a fear reaction, a puppet request, a pending
// hero challenge). A graph node lists them by class-name hash; when the
// state is activated each is made, evaluated once and kept only when it
// applies to the state; every frame the state polls the kept ones in list
// order and the first that fires ends it with its exit code. A transition
// lives exactly as long as one activation.

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class enhanced_state;

class default_state_transition : public mash_virtual_base {
  MASH_CLASS(default_state_transition, "default_state_transition", mash_virtual_base)

 public:
  default_state_transition() : enabled(0), active(0), pad_{} {}

  // A loaded transition has not been evaluated.
  void post_unmash() override { enabled = 0; }

  // Looks its bindings up (in the subclasses), then enabled := applies_to,
  // active := 1; answers enabled.
  virtual bool evaluate(enhanced_state* state);
  // Whether the transition is kept for the state; the base never is.
  virtual bool applies_to(enhanced_state* state);
  // Undoes what evaluation left on the actor (a pending challenge cleared).
  virtual void detach(enhanced_state* state);
  // The code it ends the state with; 106 lets the next transition be asked.
  virtual uint32_t get_exit_code(enhanced_state* state);
  // Whether the transition fires this frame; the base never does.
  virtual bool condition(enhanced_state* state, float dt);

  uint8_t enabled;  // the transition applies to the state
  uint8_t active;   // evaluated: polled by the state
  uint8_t pad_[2];

 protected:
  // The rule of enhanced_state::handles_exit_code without
  // "exit_layer_always", cached in the state's masks; false for 106.
  static bool state_handles(enhanced_state* state, uint32_t code);
};
static_assert(sizeof(default_state_transition) == 8);

// A new transition of the class with that name hash (exact match among the
// 23 transition classes; the base is not made here), or null. The caller
// owns it.
default_state_transition* create_state_transition_from_hash(uint32_t class_hash);

// Binds the transition classes to the class registry (the AI's binding, at
// world start-up, before the registry is filled).
void bind_state_transition_mash_classes();
