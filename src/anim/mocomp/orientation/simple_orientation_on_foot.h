// The simple orientation for a character on its feet: a turn pivots the body
// about the planted (lower, or locked) foot so that foot does not slide.
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"

namespace als {

inline constexpr uint16_t mocomp_no_member = 0xFFFE;

class simple_orientation_on_foot : public simple_orientation {
  MASH_CLASS_GLUE(simple_orientation_on_foot, "als::simple_orientation_on_foot", simple_orientation)

 public:
  simple_orientation_on_foot() : r_foot_index(mocomp_no_member), l_foot_index(mocomp_no_member), lock_foot(-1) {}
  explicit simple_orientation_on_foot(mash_in_place_t t) : simple_orientation(t) {}

  // Looks up the two foot members ("r_foot_id", "l_foot_id").
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // Reads "lock_foot".
  void activate() override;
  // The foot pivot when both feet are known and it succeeds; else the turn
  // about the origin.
  void rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up, const vector3d& forward,
                   const vector3d& desired_up, const vector3d& desired_forward) override;
  // Turns the owner by angle about desired_up around the pivot foot (the
  // locked one, else the one more than 0.025 lower along the owner's up)
  // and reports the displacement; false, nothing moved, when the owner is
  // no conglomerate, a foot is missing, or the feet are level and none is
  // locked.
  bool pivot_on_foot(float dt, float angle, const vector3d& forward, const vector3d& desired_up);

  uint16_t r_foot_index;  // member index in the owner conglomerate; mocomp_no_member when none
  uint16_t l_foot_index;
  int32_t lock_foot;  // 0 right, 1 left, else the code chooses
};
static_assert(offsetof(simple_orientation_on_foot, r_foot_index) == 68);
static_assert(sizeof(simple_orientation_on_foot) == 76);

}  // namespace als
