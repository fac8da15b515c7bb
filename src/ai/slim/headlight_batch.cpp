/*
 * Collects headlight matrices during a frame and draws one additive glow quad for each. Begin
 * takes a batch from the frame's memory, add copies matrices into it, and submit hands it to the
 * transparent render list, whose node later calls the draw function. The current batch pointer is
 * set only between begin and submit, while the device objects, texture and capacity stay in one
 * shared record until release. Init has to run before begin, because the capacity sizes the entry
 * array.
 */
#include "ai/slim/headlight_batch.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

headlight_batch_resources resources;
headlight_batch* current = nullptr;

// Program ids of the stand-in device's shader blobs: a glow quad per entry
// (the vertex program places a unit quad by the entry's matrix, the pixel
// program samples the glow texture additively).
constexpr uint32_t glow_vertex_program = 0x48444C56u;  // "VLDH"
constexpr uint32_t glow_pixel_program = 0x48444C50u;   // "PLDH"

// A corner of the unit quad: position (x, y) and texture coordinate (u, v).
struct glow_vertex {
  float x, y, u, v;
};
// The draw passes this size as the stride, and the declaration below places the texture coordinate
// at byte 8, right after x and y.
static_assert(sizeof(glow_vertex) == 16);

const D3DVERTEXELEMENT9 glow_elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                           D3DDECL_END()};

// Strip order: corners 0, 1, 2 form the first triangle and 1, 2, 3 the second. v runs against y
// because texture rows count from the top.
const glow_vertex glow_quad[4] = {{-1.0f, -1.0f, 0.0f, 1.0f},
                                  {-1.0f, 1.0f, 0.0f, 0.0f},
                                  {1.0f, -1.0f, 1.0f, 1.0f},
                                  {1.0f, 1.0f, 1.0f, 0.0f}};

}  // namespace

void headlight_shaders_create() {
  if (nglDevice == nullptr) return;
  // Each shader is made only while its pointer is null, so a repeated call does not replace and
  // leak an existing one.
  if (resources.vertex_shader == nullptr) {
    const std::vector<uint32_t> blob =
        d3d9_blob::make(d3d9_blob::vertex_version, glow_vertex_program, {{"world_view_projection", 2, 0, 4}});
    nglDevice->CreateVertexShader(reinterpret_cast<const DWORD*>(blob.data()), &resources.vertex_shader);
  }
  if (resources.pixel_shader == nullptr) {
    const std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::pixel_version, glow_pixel_program, {{"glow", 3, 0, 1}});
    nglDevice->CreatePixelShader(reinterpret_cast<const DWORD*>(blob.data()), &resources.pixel_shader);
  }
}

void headlight_batch_init(uint32_t capacity) {
  if (resources.initialised) return;
  resources.initialised = true;
  resources.capacity = capacity;
  resources.texture = nglGetTexture(compute_string_hash("vehicle_headlight_diffuse"));
  if (nglDevice != nullptr && resources.declaration == nullptr)
    nglDevice->CreateVertexDeclaration(glow_elements, &resources.declaration);
  headlight_shaders_create();
}

void headlight_batch_begin() {
  // Cleared first, so that a failed allocation below cannot leave the previous frame's batch in
  // use.
  current = nullptr;
  auto* batch = static_cast<headlight_batch*>(render_list_alloc(sizeof(headlight_batch), 4));
  if (batch == nullptr) return;
  auto* entries = static_cast<matrix4x4*>(render_list_alloc(sizeof(matrix4x4) * resources.capacity, 16));
  // With a capacity of 0 a null array is acceptable, since add then refuses every entry.
  if (entries == nullptr && resources.capacity != 0) return;
  batch->count = 0;
  batch->entries = entries;
  current = batch;
}

void headlight_batch_add(const matrix4x4& entry) {
  if (current == nullptr || current->count >= resources.capacity) return;
  std::memcpy(&current->entries[current->count], &entry, sizeof(matrix4x4));
  ++current->count;
}

void headlight_batch_submit() {
  headlight_batch* batch = current;
  // The node keeps its own pointer to the batch; clearing this one makes a late add do nothing
  // instead of changing a batch already handed over.
  current = nullptr;
  if (batch == nullptr || batch->count == 0) return;
  // The glows blend over everything else: the transparent list, last.
  nglListAddCallback(headlight_batch_draw, batch, nglSortInfo{1, ngl_float_key(FLT_MAX)});
}

void headlight_batch_draw(void* data) {
  const auto* batch = static_cast<const headlight_batch*>(data);
  if (batch == nullptr || nglDevice == nullptr) return;
  nglDevice->SetVertexDeclaration(resources.declaration);
  nglSetD3DVertexShader(resources.vertex_shader);
  nglSetD3DPixelShader(resources.pixel_shader);
  nglSetTexture(0, resources.texture);
  for (uint32_t i = 0; i < batch->count; ++i) {
    // Overwrites the same four registers, one per matrix row, before each draw, so every quad
    // needs its own draw call.
    nglDevice->SetVertexShaderConstantF(0, &batch->entries[i].m[0][0], 4);
    nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, glow_quad, sizeof(glow_vertex));
  }
}

void headlight_batch_release() {
  if (resources.declaration != nullptr) resources.declaration->Release();
  if (resources.vertex_shader != nullptr) resources.vertex_shader->Release();
  if (resources.pixel_shader != nullptr) resources.pixel_shader->Release();
  // Also resets the initialised flag, so a later init makes everything anew. The texture pointer
  // is only dropped, not released.
  resources = headlight_batch_resources{};
  current = nullptr;
}

const headlight_batch_resources& headlight_batch_state() { return resources; }
const headlight_batch* headlight_batch_current() { return current; }
