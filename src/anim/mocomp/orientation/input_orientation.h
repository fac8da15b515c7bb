// The orientation of states that the desired vectors steer: the actor turns
// toward DESIRED_FORWARD_VECTOR and DESIRED_UP_VECTOR as the relative
// orientation does, while the animation's translation serves only as a
// pace: the actor covers its length each frame along the travel direction
// (the desired movement direction by default), and the layer's playback
// speed is held within the state's limits.
#pragma once

#include "anim/mocomp/orientation/strafe_orientations.h"

namespace als {

class input_orientation : public relative_orientation {
  MASH_CLASS(input_orientation, "als::input_orientation", relative_orientation)

 public:
  input_orientation() {}

  // The playback speed back to 1, then the signal callbacks removed.
  void deactivate() override;
  // The simple orientation's frame, then the layer's playback speed held
  // within "min_playback_speed" and "max_playback_speed". A step of
  // min_step seconds or less moves and turns nothing and reports nothing:
  // the pace per second has no value then.
  void update(float dt) override;
  // The delta's translation taken out and spent as pace along the travel
  // direction ("move_dir_from_anim", DESIRED_MOVEMENT_DIR or the facing,
  // blended toward the facing by "facing_input_dir_blend"), at DESIRED_SPEED
  // instead under "allow_speed_override".
  void adjust_delta(float dt, matrix4x4& po) override;

  static constexpr float min_step = 1e-6f;
};
static_assert(sizeof(input_orientation) == 68);

}  // namespace als
