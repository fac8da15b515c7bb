#include "core/math/smoothing/float_spring.h"

#include <algorithm>

void float_spring::reset() {
  value = 0.0f;
  target = 0.0f;
  velocity = 0.0f;
  stiffness = 10.0f;
  damping = 1.0f;
  friction = 0.0f;
  reset_pending = 1;
  no_overshoot = 1;
}

float float_spring::update(float dt, float new_target) {
  target = new_target;
  return advance(dt);
}

float float_spring::advance(float dt) {
  if (!(dt > 0.0f)) return value;
  if (reset_pending) {
    value = target;
    velocity = 0.0f;
    reset_pending = 0;
  }
  const float kept = velocity * (1.0f - std::clamp(friction * dt, 0.0f, 1.0f));
  velocity = kept + (stiffness * (target - value) - damping * kept) * dt;
  const float next = value + velocity * dt;
  // Only a step that goes past the target is stopped on it; one that lands
  // exactly on it or stays on its side is taken as it is.
  if (no_overshoot && ((value > target && target > next) || (value < target && target < next))) {
    velocity = (target - value) / dt;
    value = target;
  } else {
    value = next;
  }
  return value;
}
