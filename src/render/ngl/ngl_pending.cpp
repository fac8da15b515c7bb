// TODO(render): stand-ins for the renderer pieces being built beside the
// shader framework (the device's creation and release, the frame's list
// start). Each is weak,
// so the real definition wins wherever it is linked; this file goes as soon
// as they are all on the main line.

#include "d3d9/d3d9.h"
#include "render/ngl/ngl_device.h"
#include "render/ngl/ngl_init.h"
#include "render/ngl/ngl_send.h"

bool ngl_device_create();

namespace {
IDirect3D9* pending_d3d = nullptr;
HWND pending_window = nullptr;
}  // namespace

__attribute__((weak)) bool nglSetWindowAndInit(HWND window) {
  pending_window = window;
  return nglInit();
}

__attribute__((weak)) bool ngl_device_create() {
  pending_d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (pending_d3d == nullptr) return false;
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 640;
  parameters.BackBufferHeight = 480;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = 1;
  parameters.hDeviceWindow = pending_window;
  if (pending_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pending_window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &parameters, &nglDevice) != D3D_OK) {
    nglDevice = nullptr;
    pending_d3d->Release();
    pending_d3d = nullptr;
    return false;
  }
  return true;
}

__attribute__((weak)) void ngl_device_release() {
  if (nglDevice != nullptr) nglDevice->Release();
  nglDevice = nullptr;
  if (pending_d3d != nullptr) pending_d3d->Release();
  pending_d3d = nullptr;
}

__attribute__((weak)) void ngliListInit() {}
