/*
 * Brings the renderer up on a window, holds the game's resource lookup, and gathers the device's
 * state into one settings view.
 */
#include "render/ngl/ngl.h"

#include "common/call_log.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_send.h"

namespace {
ngl_resource_hook resource_hook = nullptr;
}  // namespace

void nglSetResourceHook(ngl_resource_hook hook) { resource_hook = hook; }
ngl_resource_hook nglGetResourceHook() { return resource_hook; }

bool nglSetWindowAndInit(HWND window) {
  platform::call_log_record("engine", "nglSetWindowAndInit");
  // Set before nglInit runs, so the start-up finds the window in place.
  ngl_window = window;
  // The built-in resources, the three 1 × 1 textures among them, load with it.
  return nglInit() && nglDevice != nullptr;
}

const ngl_settings& ngl_current_settings() {
  // One static object serves all callers, so a kept reference changes at the next call; copy the
  // struct to compare two moments.
  static ngl_settings view;
  view.windowed = ngl_is_windowed();
  view.width = static_cast<int>(nglVideoMode.width);
  view.height = static_cast<int>(nglVideoMode.height);
  view.widescreen = nglVideoMode.widescreen;
  view.present_interval = ngl_present_mode_requested();
  for (uint32_t type = 0; type < 4; ++type) view.buffer_size[type] = nglGetHeapSize(type);
  view.resource_callback = resource_hook;
  view.presents = ngl_present_counter();
  return view;
}
