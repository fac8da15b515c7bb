#include "physics/collision_frame.h"

#include "core/base/stub_log.h"

void collision_frame_begin() {}

void collision_statics_reset() { stub_call("collision_statics_reset"); }
void collision_debug_draw_reset() { stub_call("collision_debug_draw_reset"); }
