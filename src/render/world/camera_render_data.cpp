#include "render/world/camera_render_data.h"

#include <string>

#include "core/base/stub_log.h"
#include "render/ngl/ngl.h"

int32_t render_data_update_point = render_data_caller_frame_render;

void render_data_set_update_mode(int32_t caller) { render_data_update_point = caller; }

void camera_render_data_update(int32_t caller, camera* current) {
  if (caller != render_data_update_point) return;
  if (frame_trace_on()) stub_call("camera_render_data_update", std::to_string(caller));
}

void blank_frames() {
  stub_call("blank_frames");
  for (int i = 0; i < 2; ++i) nglPresent();
}
