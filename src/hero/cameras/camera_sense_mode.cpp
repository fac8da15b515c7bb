#include "hero/cameras/camera_sense_mode.h"

// TODO(hero): no camera mode reads it yet; what the view does with it is
// not settled.
float camera_sense_mode_value = 0.0f;
