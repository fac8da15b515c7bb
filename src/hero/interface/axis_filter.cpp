#include "hero/interface/axis_filter.h"

void axis_filter::clear() {
  for (averaging_channel& channel : channels) channel.clear();
  last_average.set_zero();
  reset_value.set_zero();
}

void axis_filter::reset(const vector3d& v) {
  channels[0].reset(v.x);
  channels[1].reset(v.y);
  channels[2].reset(v.z);
  last_average = v;
  reset_value = v;
}

void axis_filter::add_sample(float dt, const vector3d& v) {
  channels[0].add(dt, v.x);
  channels[1].add(dt, v.y);
  channels[2].add(dt, v.z);
}

vector3d axis_filter::raw_average(float window) const {
  float a[3];
  averaging_channel::average_three(channels, window, a);
  return vector3d(a[0], a[1], a[2]);
}

vector3d axis_filter::average(float window) {
  const vector3d a = raw_average(window);
  // A NaN component fails the comparison, so no-number results fall back too.
  if (a.x * a.x + a.y * a.y + a.z * a.z > 0.0001f) {
    last_average = a;
    return a;
  }
  return last_average;
}
