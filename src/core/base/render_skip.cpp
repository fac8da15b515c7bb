#include "core/base/render_skip.h"

namespace {
render_skip_handler installed_handler = nullptr;
}

void render_skip_frames_set_handler(render_skip_handler handler) { installed_handler = handler; }

void render_skip_frames_add(int32_t frames) {
  if (installed_handler != nullptr) installed_handler(frames);
}
