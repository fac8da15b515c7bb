// Orientations that turn the actor toward the direction it is moving in, as
// its physics velocity gives it: the velocity orientation follows the current
// velocity; the initial forms sample it once, when the state is entered (a
// fresh instance each entry), and hold that facing, the 3D form also tilting
// the up toward the direction of flight.
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"

namespace als {

class velocity_orientation : public simple_orientation {
  MASH_CLASS(velocity_orientation, "als::velocity_orientation", simple_orientation)

 public:
  velocity_orientation() {}
  // The horizontal velocity (unless DISABLE_MOCOMP_FACING is held non-zero:
  // then DESIRED_FORWARD_VECTOR), the current facing below 1 unit a second;
  // world up.
  void get_desired_orientation(animation_logic_system* system, state_machine* machine, vector3d& forward,
                               vector3d& up) override;
};
static_assert(sizeof(velocity_orientation) == 68);

class initial_velocity_orientation : public simple_orientation {
  MASH_CLASS(initial_velocity_orientation, "als::initial_velocity_orientation", simple_orientation)

 public:
  initial_velocity_orientation() {}
  // The simple orientation's, then the sampled facing.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  bool needs_fresh_instance() const override { return true; }
  // The sampled facing and world up.
  void get_desired_orientation(animation_logic_system* system, state_machine* machine, vector3d& forward,
                               vector3d& up) override;

  vector3d initial_forward;
};
static_assert(offsetof(initial_velocity_orientation, initial_forward) == 68);
static_assert(sizeof(initial_velocity_orientation) == 80);

class initial3D_velocity_orientation : public simple_orientation {
  MASH_CLASS(initial3D_velocity_orientation, "als::initial3D_velocity_orientation", simple_orientation)

 public:
  initial3D_velocity_orientation() {}
  // The simple orientation's, then the sampled facing and up.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  bool needs_fresh_instance() const override { return true; }
  void get_desired_orientation(animation_logic_system* system, state_machine* machine, vector3d& forward,
                               vector3d& up) override;

  vector3d initial_forward;
  vector3d initial_up;
};
static_assert(offsetof(initial3D_velocity_orientation, initial_up) == 80);
static_assert(sizeof(initial3D_velocity_orientation) == 92);

}  // namespace als
