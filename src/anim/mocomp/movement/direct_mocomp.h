// Code- or AI-steered locomotion: every frame the actor travels along the
// desired movement direction at the desired speed and turns toward the
// desired forward and up with the simple orientation's turn step; the
// animation only gives the look of the movement (its root motion is applied
// on top).
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"

namespace als {

class direct_mocomp : public simple_orientation {
  MASH_CLASS(direct_mocomp, "als::direct_mocomp", simple_orientation)

 public:
  direct_mocomp() {}

  // The simple orientation's, then the first capture.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // The capture of the frame, then the simple orientation's update.
  void update(float dt) override;
  bool needs_fresh_instance() const override { return true; }
  // The captured facing and up.
  void get_desired_orientation(animation_logic_system* system, state_machine* machine, vector3d& forward,
                               vector3d& up) override;
  // Travels movement_dir x speed x dt; po (the root motion) is left for the
  // caller to apply on top.
  void adjust_delta(float dt, matrix4x4& po) override;
  // Refreshes the four fields from the layer's variables (the argument is
  // not used).
  virtual void capture_desired_motion(float dt);

  vector3d movement_dir;  // not normalised: its length scales the travel
  vector3d desired_forward;
  vector3d desired_up;
  float speed;  // units per second
};
static_assert(offsetof(direct_mocomp, movement_dir) == 68);
static_assert(sizeof(direct_mocomp) == 108);

}  // namespace als
