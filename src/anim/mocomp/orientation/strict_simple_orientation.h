// A simple orientation bound strictly to the animation's windows: it turns
// only between ROTATE_BEGIN and ROTATE_END and, between MOVE_BEGIN and
// MOVE_END, also drives the actor along the desired movement direction.
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"

namespace als {

class strict_simple_orientation : public simple_orientation {
  MASH_CLASS_GLUE(strict_simple_orientation, "als::strict_simple_orientation", simple_orientation)

 public:
  strict_simple_orientation() : rotating(0), pad_69{} {}
  explicit strict_simple_orientation(mash_in_place_t t) : simple_orientation(t) {}

  void update(float dt) override;
  // Moves the owner along the desired direction at the desired speed; the
  // delta itself is left for the caller.
  void adjust_delta(float dt, matrix4x4& po) override;

  uint8_t rotating;  // the rotate window is open
  uint8_t pad_69[3];
};
static_assert(sizeof(strict_simple_orientation) == 72);

}  // namespace als
