/*
 * Passes the frame's time step to the trace under this name.
 */
#include "natives/script_control_watchers.h"

#include "core/base/stub_log.h"

void script_control_watchers_frame(float dt) { frame_trace("script_control_watchers_frame", dt); }
