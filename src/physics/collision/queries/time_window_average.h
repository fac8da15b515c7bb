#pragma once
// A running average over the last second of samples: 30 bins of 1/30 s,
// each holding the sum of value x time and the time it has taken. The hero's
// state machine, its player interface and a camera keep three side by side
// to smooth a vector component-wise; each owner provides the bin storage.

#include <cstddef>
#include <cstdint>

struct time_window_bin {
  float sum;       // value x time
  float duration;  // seconds
};
static_assert(sizeof(time_window_bin) == 8);

inline constexpr uint32_t time_window_bin_count = 30;
inline constexpr float time_window_bin_length = 1.0f / 30.0f;

struct time_window_average {
  uint32_t current;
  uint32_t bin_count;
  uint8_t fill_pending;
  uint8_t pad_9[3];
  time_window_bin* bins;

  // Every bin (0, 1/30 s), the current one emptied; the first sample then
  // fills the whole window with its value.
  void init();
  void fill(float value);
  // A non-finite time is ignored (it would never use itself up).
  void add_sample(float time, float value);
  // The average over the last `window` seconds (at most 1); 0 before the
  // first sample and for a window of 0.0005 s or less.
  float get_average(float window) const;
};
static_assert(sizeof(time_window_average) == 16);
static_assert(offsetof(time_window_average, bins) == 12);

// Sets each of count bins to (0, 1/30 s).
void time_window_bins_reset(time_window_bin* bins, uint32_t count);

// Puts a float back to the value it had when the guard was made.
struct float_restore_guard {
  float* target;
  float saved;
  explicit float_restore_guard(float* f) : target(f), saved(*f) {}
  ~float_restore_guard() { *target = saved; }
  float_restore_guard(const float_restore_guard&) = delete;
  float_restore_guard& operator=(const float_restore_guard&) = delete;
};
