#pragma once
// One float that follows a target like a damped spring, stepped once per
// frame by the states, cameras and interfaces that embed it. Holds no
// pointers and needs no destruction.

#include <cstdint>

struct float_spring {
  float value;
  float target;
  float velocity;   // units per second
  float stiffness;  // pull per unit of distance to the target
  float damping;    // brake per unit of velocity
  float friction;   // fraction of the velocity lost per second
  // The next step first snaps to the target.
  uint8_t reset_pending;
  // A step that would pass the target stops on it.
  uint8_t no_overshoot;

  // At rest at 0 with stiffness 10, damping 1, no friction, both flags set.
  float_spring() { reset(); }
  // The constructor's values again.
  void reset();
  // Stores the target, then takes one step.
  float update(float dt, float new_target);
  // One step towards the stored target. A step of dt 0 or less (or NaN)
  // changes nothing: stopping on the target divides by dt.
  float advance(float dt);
};
static_assert(sizeof(float_spring) == 28, "six floats and two flag bytes");
