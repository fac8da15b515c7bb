/*
 * Traces the frame step, then hands the same dt to the script controller's gate.
 */
#include "natives/missions/script/script_control_watchers.h"

#include "core/base/stub_log.h"
#include "natives/missions/script/script_controller_natives.h"

void script_control_watchers_frame(float dt) {
  frame_trace("script_control_watchers_frame", dt);
  update_script_controller(dt);
}
