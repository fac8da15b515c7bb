// The renderer's heaps: the frame arena, the two dynamic index buffers and
// the two dynamic vertex buffers that alternate frame by frame, and the
// general block handed once to the post-process chain's build.
#include <cstdint>
#include <string>

#include "common/call_log.h"

#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

constexpr uint32_t heap_count = 4;
// What the device creation makes when start-up has not sized a heap yet.
constexpr uint32_t default_heap_size[heap_count] = {0x40000, 0x100000, 0x800000, 0};
constexpr uint32_t frame_arena_alignment = 8;
constexpr uint32_t general_block_alignment = 128;

uint32_t heap_size[heap_count] = {};
void* frame_arena = nullptr;
void* general_block = nullptr;
IDirect3DIndexBuffer9* index_buffers[2] = {};
IDirect3DVertexBuffer9* vertex_buffers[2] = {};
int current_buffer = 0;

template <typename T>
void release_pair(T* (&pair)[2]) {
  for (T*& buffer : pair) {
    if (buffer != nullptr) buffer->Release();
    buffer = nullptr;
  }
}

// Releases the old memory of one heap and makes the new; size 0 leaves none.
void replace_heap(uint32_t type, uint32_t size) {
  switch (type) {
    case 0:
      // The arena lets go of the old block before it is freed; without a
      // block of ours it falls back on its own.
      ngl_frame_arena_set(nullptr, 0);
      if (frame_arena != nullptr) aligned_free(frame_arena);
      frame_arena = size != 0 ? aligned_alloc(size, frame_arena_alignment, 0) : nullptr;
      heap_size[0] = frame_arena != nullptr ? size : 0;
      if (frame_arena != nullptr) ngl_frame_arena_set(frame_arena, size);
      break;
    case 1:
      release_pair(index_buffers);
      heap_size[1] = 0;
      if (size == 0 || nglDevice == nullptr) break;
      for (IDirect3DIndexBuffer9*& buffer : index_buffers)
        if (nglDevice->CreateIndexBuffer(size * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                                         nullptr) != D3D_OK)
          buffer = nullptr;
      if (index_buffers[0] != nullptr && index_buffers[1] != nullptr) heap_size[1] = size;
      else release_pair(index_buffers);
      break;
    case 2:
      release_pair(vertex_buffers);
      heap_size[2] = 0;
      if (size == 0 || nglDevice == nullptr) break;
      for (IDirect3DVertexBuffer9*& buffer : vertex_buffers)
        if (nglDevice->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr) != D3D_OK)
          buffer = nullptr;
      if (vertex_buffers[0] != nullptr && vertex_buffers[1] != nullptr) heap_size[2] = size;
      else release_pair(vertex_buffers);
      break;
    case 3:
      if (general_block != nullptr) aligned_free(general_block);
      general_block = size != 0 ? aligned_alloc(size, general_block_alignment, 0) : nullptr;
      heap_size[3] = general_block != nullptr ? size : 0;
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

void set_heap_size(uint32_t type, uint32_t size, bool send) {
  // A frame being built still points into the old memory: it is finished
  // first and a fresh one opened over the new.
  nglScene* current = nglGetCurrentScene();
  const bool frame_open = current != nullptr;
  if (frame_open) {
    nglRenderSort(current);
    if (send) nglListSend();
  }
  if (nglDevice != nullptr) nglUnbindDeviceState();
  if (type < heap_count) replace_heap(type, size);
  if (frame_open) ngliListInit();
}

}  // namespace

void nglSetHeapSize(uint32_t type, uint32_t size, bool send) {
  platform::call_log_record("engine", "nglSetHeapSize", std::to_string(type) + " " + std::to_string(size));
  set_heap_size(type, size, send);
}

uint32_t nglGetHeapSize(uint32_t type) { return type < heap_count ? heap_size[type] : 0; }

void nglCreateDefaultHeaps() {
  for (uint32_t type = 0; type < heap_count; ++type)
    if (heap_size[type] == 0 && default_heap_size[type] != 0) set_heap_size(type, default_heap_size[type], false);
}

void nglReleaseHeaps() {
  for (uint32_t type = 0; type < heap_count; ++type) replace_heap(type, 0);
  ngliReleaseBuiltinTextures();
  // The default texture and the system font with its sheet went before, with
  // the built-in package (nglShutdown).
  // TODO(render): what the renderer's two resource lists hold, which its
  // shut-down releases here, is not known; the renderer keeps none.
}

void* ngl_general_block() { return general_block; }
void* ngl_frame_arena_base() { return frame_arena; }
uint32_t ngl_frame_arena_size() { return heap_size[0]; }

IDirect3DIndexBuffer9* ngl_dynamic_index_buffer() { return index_buffers[current_buffer]; }
IDirect3DVertexBuffer9* ngl_dynamic_vertex_buffer() { return vertex_buffers[current_buffer]; }
void ngl_toggle_dynamic_buffers() { current_buffer ^= 1; }
