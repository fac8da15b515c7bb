/*
 * Multiplies the last script frame's time by a clock factor, the entity's or, for null, the
 * world's.
 */
#include "natives/native_frame_step.h"

#include "interfaces/time_interface.h"
#include "script/script_manager.h"

float native_time_scale(const entity_base* e) {
  const float scale = e != nullptr ? entity_time_frame_delta(e) : time_interface_world_factor(false);
  // A NaN factor counts as stopped, not as running free.
  return scale >= native_time_scale_floor ? scale : native_time_scale_floor;
}

float native_frame_step(const entity_base* e) {
  // Without a script manager the step is 0; the floor bounds only the scale.
  const float frame_time = g_script_manager != nullptr ? g_script_manager->get_last_frame_time() : 0.0f;
  return frame_time * native_time_scale(e);
}
