/*
 * Takes the process down in a fixed order, ending with the process itself; each renderer pointer
 * is nulled once its object is gone, so a repeated call skips it.
 */
#include "common/call_log.h"
#include "d3d9/d3d9.h"
#include "shell/shell.h"
#include "render/ngl/ngl.h"
#include "twl/twl.h"
#include "win32/windows.h"
#include "world/objects/advertising_client.h"
#include "xinput/xinput.h"

void platform_shutdown() {
  XINPUT_VIBRATION still = {0, 0};
  XInputSetState(0, &still);
  advertising_client_shutdown();
  if (nglDevice != nullptr) {
    // The device goes before the Direct3D object that created it.
    nglDevice->Release();
    nglDevice = nullptr;
  }
  if (ngl_d3d != nullptr) {
    ngl_d3d->Release();
    ngl_d3d = nullptr;
  }
  if (ngl_window != nullptr) {
    DestroyWindow(ngl_window);
    ngl_window = nullptr;
  }
  Tolvo::Win::TerminateProcess(0);
}
