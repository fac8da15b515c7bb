// A 64 × 64 windowed device of the Direct3D 9 stand-in on a test window, for
// the benchmarks that drive the device through the renderer's caches.
#pragma once

#include "d3d9/d3d9.h"
#include "win32/user/user_test_window.h"

// The device, or null (then `d3d` may still need releasing).
inline IDirect3DDevice9* bench_d3d9_device(IDirect3D9*& d3d) {
  HWND window = platform::create_test_render_window(64, "");
  d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return nullptr;
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 64;
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  IDirect3DDevice9* device = nullptr;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device) !=
      D3D_OK)
    return nullptr;
  return device;
}
