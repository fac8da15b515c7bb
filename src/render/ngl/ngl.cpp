#include "render/ngl/ngl.h"

#include <string>

#include "common/call_log.h"
#include "render/ngl/ngl_frame.h"
#include "render/ngl/ngl_device.h"
#include "render/ngl/ngl_init.h"

IDirect3DDevice9* ngl_d3d_device = nullptr;
IDirect3D9* ngl_d3d = nullptr;
HWND ngl_window = nullptr;

namespace {
ngl_settings settings = {false, 0, 0, 0, 0, {0, 0, 0, 0}, nullptr, 0};
}

const ngl_settings& ngl_current_settings() { return settings; }

void nglSetWindowed(bool windowed) { settings.windowed = windowed; }

void nglSetVideoMode(int width, int height, int widescreen) {
  platform::call_log_record("engine", "nglSetVideoMode",
                            std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(widescreen));
  settings.width = width;
  settings.height = height;
  settings.widescreen = widescreen;
}

void nglInit(HWND window) { nglSetWindowAndInit(window); }

void nglSetBufferSize(int kind, uint32_t size, int flag_a, int flag_b) {
  platform::call_log_record("engine", "nglSetBufferSize", std::to_string(kind) + " " + std::to_string(size));
  if (kind >= 0 && kind < 4) settings.buffer_size[kind] = size;
}

void nglSetResourceCallback(ngl_resource_callback callback) { settings.resource_callback = callback; }

bool nglIsWidescreen() { return settings.widescreen != 0; }
