/*
 * Installs the frame lights' scene callbacks and clears device bindings, either unconditionally or
 * only when the state cache still holds one, and searches a slot table for a free record.
 */
#include "render/city/render_callbacks.h"

#include "render/lights/frame_lights.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"

void render_unbind_twice() {
  nglUnbindDeviceState();
  nglUnbindDeviceState();
}

namespace {

void set_frame_light_callbacks() {
  nglSetSceneCallback(0, frame_light_rebuild, nullptr);
  nglSetSceneCallback(4, light_grids_release, nullptr);
}

}  // namespace

void render_scene_callbacks_set(bool keep_callbacks) {
  if (!keep_callbacks) set_frame_light_callbacks();
  render_unbind_twice();
}

bool render_device_state_bound() {
  const nglStateCacheTables& c = nglStateCache;
  if (c.streams[0].buffer != nullptr || c.index_buffer != 0 || c.vertex_shader != 0 || c.pixel_shader != 0 ||
      c.declaration != 0)
    return true;
  for (uintptr_t texture : c.textures)
    if (texture != 0) return true;
  return false;
}

void render_unbind_twice_if_bound() {
  if (render_device_state_bound()) render_unbind_twice();
}

void render_wait_scene_callbacks_set() {
  set_frame_light_callbacks();
  render_unbind_twice_if_bound();
}

// `records` must point to at least eight records. They are read in index order up to the first
// free one.
uint32_t render_slot_find_free(const render_slot_record* records) {
  for (uint32_t i = 0; i < render_slot_count; ++i)
    if (records[i].state == render_slot_free) return i;
  // One past the last index, so a caller has to rule this value out before indexing with it.
  return render_slot_count;
}
