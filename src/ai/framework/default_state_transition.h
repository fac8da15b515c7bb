// A default transition of an AI state: a reason, common to many states, for
// the state to end (a fall, a fear reaction, a pending challenge). A state
// keeps the transitions that apply to it and polls them each frame.
//
// TODO(ai): the state it is evaluated against, evaluate, applies_to, detach,
// the exit code, the subclasses and their factory, and binding the classes
// to the class registry.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class enhanced_state;

class default_state_transition : public mash_virtual_base {
  MASH_CLASS(default_state_transition, "default_state_transition", mash_virtual_base)

 public:
  default_state_transition() : enabled(0), active(0), pad_{} {}

  // Whether the transition fires this frame; the base never does.
  virtual bool condition(enhanced_state* state, float dt);

  uint8_t enabled;  // the transition applies to the state
  uint8_t active;   // evaluated: polled by the state
  uint8_t pad_[2];
};
