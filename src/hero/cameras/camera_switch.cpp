#include "hero/cameras/camera_switch.h"

bool camera_switched_this_frame = false;

// TODO(hero): choose and advance the cameras.
void switch_camera(game* the_game, input_mgr* input, const float* dt) { camera_switched_this_frame = true; }
