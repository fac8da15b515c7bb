#pragma once
// The renderer's entry points that the process start-up, the frame tick and
// the shut-down call: the windowed flag, the video mode, the window with the
// renderer's start-up, the heap sizes, the resource-lookup hook, the present
// and the shut-down.

#include <cstdint>

#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_init.h"
#include "render/ngl/frame/ngl_send.h"
#include "win32/win_types.h"

// The resource lookup the game installs (out handle, name hash, tag, out
// slot): while one is installed, nglGetResource hands every call to it, and
// the resource types' load and unload callbacks leave the renderer's own
// registries alone.
typedef void (*ngl_resource_hook)(void** handle, uint32_t name_hash, uint32_t tag, void** slot);
void nglSetResourceHook(ngl_resource_hook hook);
ngl_resource_hook nglGetResourceHook();


// What the renderer has been told, for the game's own reads: a view made
// afresh at each call from the device's own state (nglVideoMode,
// ngl_present_counter, nglGetResourceHook), so it never lags behind them.
struct ngl_settings {
  bool windowed;
  int width;
  int height;
  int widescreen;
  int present_interval;
  uint32_t buffer_size[4];
  ngl_resource_hook resource_callback;
  uint32_t presents;
};
const ngl_settings& ngl_current_settings();
