// A smoothed direction (the hero's facing and up axes): one averaging
// channel per component, and the last average long enough to be a
// direction, which stands in whenever the channels give nothing usable.
// Lives inside the hero's loaded image: no constructor writes it; each
// channel's ring is placed by the hero's load.
#pragma once

#include <cstddef>

#include "core/math/smoothing/averaging_channel.h"
#include "core/math/vector3d.h"

struct axis_filter {
  averaging_channel channels[3];  // x, y, z
  vector3d last_average;          // the last average with a squared length above 0.0001
  vector3d reset_value;           // the vector given to the last `reset`

  // Channels back to their unfed state, both vectors zero (rings kept).
  void clear();
  // Every channel reset to its component of v; last_average and reset_value
  // become v.
  void reset(const vector3d& v);
  // Each channel fed dt seconds of its component of v.
  void add_sample(float dt, const vector3d& v);
  // The three channel averages over the last `window` seconds, as they are
  // (NaN for a window of 0.0005 s or less, 0 for unfed channels).
  vector3d raw_average(float window) const;
  // raw_average when its squared length is above 0.0001 (it then becomes
  // last_average); otherwise, NaN included, last_average.
  vector3d average(float window);
};

// The sampling and the averages are asked several times a frame by the
// swing's body axes; they are defined here so those calls cost no more
// than the channels' own work.
inline void axis_filter::add_sample(float dt, const vector3d& v) {
  const float values[3] = {v.x, v.y, v.z};
  averaging_channel::add_three(channels, dt, values);
}

inline vector3d axis_filter::raw_average(float window) const {
  float a[3];
  averaging_channel::average_three(channels, window, a);
  return vector3d(a[0], a[1], a[2]);
}

inline vector3d axis_filter::average(float window) {
  const vector3d a = raw_average(window);
  // A NaN component fails the comparison, so no-number results fall back too.
  if (a.x * a.x + a.y * a.y + a.z * a.z > 0.0001f) {
    last_average = a;
    return a;
  }
  return last_average;
}
static_assert(sizeof(axis_filter) == 72);
static_assert(offsetof(axis_filter, channels) == 0x00);
static_assert(offsetof(axis_filter, last_average) == 0x30);
static_assert(offsetof(axis_filter, reset_value) == 0x3C);
