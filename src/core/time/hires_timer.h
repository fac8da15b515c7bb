#pragma once
// Frame and budget timing on the performance counter. A timer holds only the
// counter value it was started at; elapsed time is read as float seconds.

#include <cstdint>

// Counter ticks per millisecond (QueryPerformanceFrequency / 1000), set by a
// static initialiser before anything times itself.
extern float ticks_per_millisecond;

// The current performance-counter value.
int64_t hires_timer_now();

class hires_timer {
 public:
  hires_timer() { restart(); }
  // The start becomes the current counter value, which is returned.
  int64_t restart() {
    start = hires_timer_now();
    return start;
  }
  // (now - start) / ticks_per_millisecond / 1000, as float seconds.
  float elapsed_seconds() const {
    return static_cast<float>(static_cast<double>(hires_timer_now() - start) / ticks_per_millisecond / 1000.0);
  }
  float elapsed_seconds_and_restart() {
    float seconds = elapsed_seconds();
    restart();
    return seconds;
  }

  alignas(8) int64_t start;
};
static_assert(sizeof(hires_timer) == 8, "a timer is one 64-bit counter value");
static_assert(alignof(hires_timer) == 8, "64-bit members are 8-aligned");
