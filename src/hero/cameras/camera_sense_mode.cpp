#include "hero/cameras/camera_sense_mode.h"

// TODO(hero): the camera modes that read it.
float camera_sense_mode_value = 0.0f;
