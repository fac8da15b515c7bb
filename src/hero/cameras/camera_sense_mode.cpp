#include "hero/cameras/camera_sense_mode.h"

// TODO(hero): the entry into the sense mode sets it to 2.0, but what the
// view does with it is not known: no camera mode reads it.
float camera_sense_mode_value = 0.0f;
