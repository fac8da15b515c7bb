// The renderer's device pointer, null until the device is created.
// TODO(render): moves in with the device's own code.
#include "render/ngl/ngl_device.h"

IDirect3DDevice9* nglDevice = nullptr;
