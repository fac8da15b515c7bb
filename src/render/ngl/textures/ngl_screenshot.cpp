/*
 * Unbinds device state, then saves the back buffer through nglSaveTexturePng, numbering unnamed
 * shots.
 */
#include "render/ngl/textures/ngl_screenshot.h"

#include <cstdio>

#include "render/ngl/device/ngl_device.h"

namespace {

uint32_t screenshot_counter = 0;

}  // namespace

HRESULT nglScreenshot(const char* name) {
  nglUnbindDeviceState();
  char numbered[32];
  if (!name) {
    // The number is used up before saving, so a failed save still advances the counter.
    snprintf(numbered, sizeof numbered, "screenshot%4.4d", static_cast<int>(screenshot_counter++));
    name = numbered;
  }
  return nglSaveTexturePng(nglGetBackBuffer(), name);
}

uint32_t ngl_screenshot_counter() { return screenshot_counter; }
