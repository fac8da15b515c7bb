/*
 * Sets up the biped physics compensator with an identity transform and cleared capture state.
 */
#include "anim/mocomp/biped_physics_mocomp.h"

namespace als {

biped_physics_mocomp::biped_physics_mocomp()
    : saved_bones(nullptr),
      capture_frame_ref(),
      capture_time(0.0f),
      capture_countdown(0.0f),
      pose_blend_weight(0.0f),
      time_since_capture(0.0f),
      include_trajectory(0),
      use_internal_force_params(0),
      pad_110{} {
  saved_transform.set_identity();
}

void biped_physics_mocomp::post_unmash() {
  // Whatever the unmashed object held here is dropped, so no capture countdown carries over.
  capture_frame_ref = event_callback_ref();
  capture_countdown = 0.0f;
}

}  // namespace als
