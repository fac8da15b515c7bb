// The flying actors' motion compensator: an orientation mocomp whose frame
// update belongs to the AI's locomotion.
#pragma once

#include "anim/mocomp/simple_orientation.h"

class flight_mocomp : public als::simple_orientation {
  MASH_CLASS(flight_mocomp, "flight_mocomp", als::simple_orientation)

 public:
  flight_mocomp() {}
  // TODO(ai): the flight locomotion's update, reached through the common
  // interface; until it lands a flying state moves and turns its owner as
  // the simple orientation does.
};
static_assert(sizeof(flight_mocomp) == 68);
