/*
 * Moves one float from a start to an end value over a set time. `start` fixes a constant rate and
 * `update` integrates it, straight into current for the linear curve or into a sine's phase for
 * the eased ones, until remaining runs out.
 */
#include "core/math/smoothing/float_blend.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"

void float_blend::clear() {
  from = 0.0f;
  to = 0.0f;
  current = 0.0f;
  remaining = 0.0f;
  curve = linear;
}

void float_blend::start(float from_value, float to_value, float duration_seconds, uint32_t curve_kind) {
  curve = curve_kind;
  if (duration_seconds <= 0.0f) {
    from = from_value;
    to = to_value;
    current = to_value;
    remaining = 0.0f;
    return;
  }
  from = from_value;
  to = to_value;
  current = from_value;
  duration = duration_seconds;
  remaining = duration_seconds;
  switch (curve) {
    case linear: rate = (to - from) / duration; break;
    // Phase falls from pi/2 to 0, so 1 - sin(phase) climbs from 0 to 1, slowly at first.
    case ease_in: rate = -half_pi / duration; phase = half_pi; break;
    case ease_out: rate = half_pi / duration; phase = 0.0f; break;
    case ease_in_out: rate = pi / duration; phase = -half_pi; break;
    default: break;
  }
}

void float_blend::update(float dt) {
  if (remaining <= 0.0f) return;
  remaining -= dt;
  if (remaining <= 0.0f) {
    // Set outright, because the summed steps carry rounding error and the last dt may run past the
    // end.
    current = to;
    remaining = 0.0f;
    return;
  }
  switch (curve) {
    case linear: current += rate * dt; break;
    case ease_in:
      phase += rate * dt;
      current = from + (to - from) * (1.0f - sinf(phase));
      break;
    case ease_out:
      phase += rate * dt;
      current = from + (to - from) * sinf(phase);
      break;
    case ease_in_out:
      phase += rate * dt;
      current = from + (to - from) * (0.5f * sinf(phase) + 0.5f);
      break;
    // An unknown curve holds current until the time is up, then jumps to `to`.
    default: break;
  }
}
