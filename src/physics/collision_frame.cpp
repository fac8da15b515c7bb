#include "physics/collision_frame.h"

void collision_frame_begin() {}
