#pragma once
// The UI's linear fade timer, embedded by the front-end manager and the
// windows that fade a value from one end to the other. A start may carry a
// delay: the remaining time then exceeds the duration and the value holds at
// `from` until the remaining time drops below the duration.

#include <cstdint>

class IGOGenericDecayTimer {
 public:
  IGOGenericDecayTimer() = default;
  virtual ~IGOGenericDecayTimer() = default;

  // Runs from `from` to `to` over `duration` seconds after `delay` seconds.
  // A start whose whole time (duration + delay) is 0 or less ends at once
  // with the value at `to`.
  void Start(float from_value, float to_value, float duration_seconds, float delay_seconds = 0.0f);
  // While active: counts the remaining time down; at 0 or below the value is
  // `to` and the timer stops. Otherwise the value is interpolated from the
  // remaining time clamped to the duration.
  void Update(float dt);

  // Nothing stored: a timer has finished once it is no longer active.
  bool finished() const { return active == 0; }

  uint8_t active = 0;
  float value = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
  float remaining = 0.0f;
  float duration = 1.0f;
};
