// TODO(render): stand-ins for the renderer pieces being built beside the
// shader framework this round (the device, the scene lists, the state
// cache, the frame's send and the shader blob writer). Each is weak, so the
// real definition wins wherever it is linked; this file goes as soon as
// they are all on the main line.

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/ngl_device.h"
#include "render/ngl/ngl_init.h"
#include "render/ngl/ngl_node.h"
#include "render/ngl/ngl_scene.h"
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

__attribute__((weak)) int nglRenderNode::describe(char* buffer, int size) {
  if (size > 0) buffer[0] = '\0';
  return 0;
}

__attribute__((weak)) void nglListAddNode(nglRenderNode* node) {
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr || node == nullptr) return;
  nglSortInfo info{0, 0};
  node->get_sort_key(&info);
  node->key = info.key;
  ngl_node_list_push(info.list == 1 ? scene->transparent : scene->opaque, node);
}

__attribute__((weak)) void ngliListInit() {}

namespace d3d9_blob {
__attribute__((weak)) std::vector<uint32_t> make(uint32_t version, uint32_t program_id,
                                                 const std::vector<constant>& constants) {
  (void)constants;
  // Version, a "NATV" comment with the program id, the end token.
  return {version, (2u << 16) | 0xFFFEu, 0x5654414Eu, program_id, end_token};
}
}  // namespace d3d9_blob
