#include "ui/widgets/decay_timer.h"

#include <algorithm>

void IGOGenericDecayTimer::Start(float from_value, float to_value, float duration_seconds, float delay_seconds) {
  from = from_value;
  to = to_value;
  duration = duration_seconds;
  remaining = duration_seconds + delay_seconds;
  value = from_value;
  active = 1;
  // Nothing left to run: end now rather than show `from` for a frame.
  if (remaining <= 0.0f) Update(0.0f);
}

void IGOGenericDecayTimer::Update(float dt) {
  if (active == 0) return;
  remaining -= dt;
  if (remaining <= 0.0f) {
    remaining = 0.0f;
    value = to;
    active = 0;
  }
  // A zero or negative duration has no ramp: the value jumps to `to` when
  // the time is up (a negative one would otherwise flip back to `from`).
  if (duration > 0.0f) {
    float r = std::min(remaining, duration);
    value = from + (to - from) * (1.0f - r / duration);
  }
}
