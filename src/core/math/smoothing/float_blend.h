#pragma once
// A timed blend of one float along an easing curve, embedded by cameras,
// states and interfaces and stepped from their frame updates. Holds no
// pointers and needs no destruction.

#include <cstdint>

struct float_blend {
  enum curve_kind : uint32_t { linear = 0, ease_in = 1, ease_out = 2, ease_in_out = 3 };

  float from;
  float to;
  float current;
  float duration;
  float remaining;
  float rate;
  float phase;  // radians, for the eased curves
  uint32_t curve;

  // from, to, current and remaining 0; curve linear.
  void clear();
  // A duration of 0 or less finishes at once at `to`. An unknown curve keeps
  // the rate and phase it had.
  void start(float from_value, float to_value, float duration_seconds, uint32_t curve_kind);
  // Advances by dt; the result is read from current. The step that uses up
  // the remaining time lands exactly on `to`.
  void update(float dt);
};
static_assert(sizeof(float_blend) == 32, "eight words");
