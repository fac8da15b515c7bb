#include "render/city/render_callbacks.h"

#include "render/lights/frame_lights.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_scene.h"

void render_unbind_twice() {
  nglUnbindDeviceState();
  nglUnbindDeviceState();
}

void render_scene_callbacks_set(bool keep_callbacks) {
  if (!keep_callbacks) {
    nglSetSceneCallback(0, frame_light_rebuild, nullptr);
    nglSetSceneCallback(4, light_grids_release, nullptr);
  }
  render_unbind_twice();
}

uint32_t render_slot_find_free(const render_slot_record* records) {
  for (uint32_t i = 0; i < render_slot_count; ++i)
    if (records[i].state == render_slot_free) return i;
  return render_slot_count;
}
