#pragma once
// Seconds left on a countdown that states, cameras and interfaces embed. The
// owners lower it by the frame time themselves and clamp it at 0.

struct countdown_timer {
  float remaining;

  countdown_timer() : remaining(0.0f) {}
  void reset() { remaining = 0.0f; }
};
static_assert(sizeof(countdown_timer) == 4, "one float");
