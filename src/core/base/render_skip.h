#pragma once
// Hiding frames that are not ready to be seen. The app owns the counter of
// coming ticks that skip rendering; code below the app (a resource handler
// that has just completed a load, for example) cannot reach it and asks here
// instead. The app installs its handler when it is constructed and resets the
// table when it is destroyed.

#include <cstdint>

#include "core/base/service_table.h"

struct render_skip_services {
  // Receives every request; the app's handler adds the frames to its
  // counter. Default: without an app there is nothing to hide and the
  // request is dropped.
  void (*add_frames)(int32_t frames);
};
extern service_table<render_skip_services> render_skip;

// Asks that the next `frames` ticks skip rendering.
void render_skip_frames_add(int32_t frames);
