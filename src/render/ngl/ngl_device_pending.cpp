// Provisional bodies of what the device code calls in the renderer's other
// parts (the send) while those are built
// beside it. Each goes the moment its own file defines it.
// TODO(render): delete this file once the send is in.
#include <cstring>

#include "d3d9/d3d9.h"
#include "render/ngl/ngl_device.h"
#include "render/ngl/ngl_frame.h"
#include "render/ngl/ngl_scene.h"
#include "render/ngl/ngl_send.h"
#include "render/ngl/ngl_texture.h"

// ---- send ----
void nglRenderSort(nglScene*) {}
void nglListSend() {
  ngl_finish_frame_scenes();
  ngl_device_present();
  ngl_count_present();
}
void ngliListInit() {
  ngl_drop_frame_scenes();
  ngl_release_frame_arena();
}
