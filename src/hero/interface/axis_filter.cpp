/*
 * Puts the three channels and both stored vectors into one state together, zero or a given vector.
 */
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
