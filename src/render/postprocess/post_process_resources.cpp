/*
 * Keeps the one set of objects that post-processing draws with, and ties their lifetime to play
 * and to device resets. A build makes the declaration, the blur targets, the quad and the chain in
 * turn, and a failed piece stays null while the others are still tried. The built flag therefore
 * says that a build ran, not that every pointer is set. Release undoes all of it but the
 * declaration and the converted offsets, which the next build reuses.
 */
#include "render/postprocess/post_process_resources.h"

#include <cstring>

#include "core/debug/debug.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/post_process_chain.h"

// The format points at the elements array inside this same object, so a copy of the struct would
// still refer to the global's array. The position takes bytes 0 to 11 and the texture coordinate
// starts at 12, giving the stride of 20. The taps start as whole texel counts and become texture
// coordinates in the first build that knows the back buffer's size.
post_process_resources g_post_process_resources = {
    false,
    {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
     {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
     D3DDECL_END()},
    {sizeof(post_process_quad_vertex), g_post_process_resources.elements, nullptr},
    {nullptr, nullptr},
    {nullptr},
    {{-6, 0, 0, 0}, {-5, 0, 0, 0}, {-4, 0, 0, 0}, {-3, 0, 0, 0}, {-2, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0},
     {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}},
    {{0, -6, 0, 0}, {0, -5, 0, 0}, {0, -4, 0, 0}, {0, -3, 0, 0}, {0, -2, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 0},
     {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {0, 4, 0, 0}, {0, 5, 0, 0}, {0, 6, 0, 0}},
    false,
};

namespace {

constexpr uint32_t blur_flags = 0x50;  // a render target whose level-0 surface is its surface
constexpr uint32_t quad_bytes = 6 * sizeof(post_process_quad_vertex);
static_assert(quad_bytes == 120);

// Carries the built state across a reset, since the release in between clears the built flag.
bool rebuild_after_reset = false;

void make_quad(post_process_resources& r, uint32_t half_width, uint32_t half_height) {
  // A zero size would divide by zero in the half-texel shift below, so the quad stays null
  // instead.
  if (nglDevice == nullptr || half_width == 0 || half_height == 0) return;
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (nglDevice->CreateVertexBuffer(quad_bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr) != D3D_OK) return;
  // Half a texel of a blur target: Direct3D 9's pixel centres.
  const float l = 0.5f / static_cast<float>(half_width), t = 0.5f / static_cast<float>(half_height);
  // The far edges move by the same amount as the near ones, so the image is shifted and not
  // stretched: at 320 wide, u runs from 0.0015625 to 1.0015625.
  const float rr = 1.0f + l, bb = 1.0f + t;
  const post_process_quad_vertex vertices[6] = {{-1, 1, 0, l, t},  {-1, -1, 0, l, bb}, {1, 1, 0, rr, t},
                                                {1, 1, 0, rr, t},  {-1, -1, 0, l, bb}, {1, -1, 0, rr, bb}};
  void* bytes = nullptr;
  if (buffer->Lock(0, quad_bytes, &bytes, 0) != D3D_OK || bytes == nullptr) {
    buffer->Release();
    return;
  }
  std::memcpy(bytes, vertices, quad_bytes);
  buffer->Unlock();
  // Stored only once filled, so a non-null buffer holds all six vertices.
  r.quad.d3d_buffer = buffer;
}

void make_chain() {
  auto* chain = new post_process_chain();
  // The renderer's general block is the create switch: without it the
  // targets would only be described, and nothing could be drawn into them.
  void* memory = ngl_general_block();
  const uint32_t made = memory != nullptr ? filter_chain_init_resources(chain, memory) : 0;
  if (made == 0) {
    debug_printf("post_process: the post-process chain's render targets or shaders cannot be made; the frame's "
                 "colour is copied without the chain\n");
    delete chain;
    return;
  }
  // The global is set only after the targets and shaders were made, so a non-null chain is one
  // that passed its setup.
  g_post_process_chain = chain;
  chain->set_game_defaults();
}

// The device lets go of the declaration it draws with, so that the
// declarations released here (the quad's, the blitter's) really go.
void unbind_declaration() {
  if (nglDevice != nullptr) nglDevice->SetVertexDeclaration(nullptr);
  // The cache must not go on naming a declaration that the device no longer holds.
  nglStateCache.declaration = ngl_state_invalid;
}

}  // namespace

void post_process_build() {
  post_process_resources& r = g_post_process_resources;
  if (r.built) return;
  r.built = true;
  if (nglDevice != nullptr && r.screen_format.declaration == nullptr)
    nglDevice->CreateVertexDeclaration(r.elements, &r.screen_format.declaration);

  const nglTexture* back = nglGetBackBuffer();
  const uint32_t half_width = back != nullptr ? back->width >> 1 : 0;
  const uint32_t half_height = back != nullptr ? back->height >> 1 : 0;
  if (nglDevice != nullptr && half_width != 0 && half_height != 0) {
    for (nglTexture*& blur : r.blur) blur = nglCreateTexture(blur_flags, D3DFMT_A8R8G8B8, half_width, half_height, 1, 1);
  }
  make_quad(r, half_width, half_height);
  if (!r.offsets_converted && half_width != 0 && half_height != 0) {
    // Scales in place, hence the flag: a second pass would divide again. With a half width of 320,
    // tap 0 goes from -6 to -0.01875.
    for (float(&offset)[4] : r.horizontal_offsets) offset[0] *= 1.0f / static_cast<float>(half_width);
    for (float(&offset)[4] : r.vertical_offsets) offset[1] *= 1.0f / static_cast<float>(half_height);
    r.offsets_converted = true;
  }
  if (g_post_process_chain == nullptr && nglDevice != nullptr) make_chain();
}

void post_process_release() {
  post_process_resources& r = g_post_process_resources;
  if (!r.built) return;
  r.built = false;
  unbind_declaration();
  if (r.quad.d3d_buffer != nullptr) r.quad.d3d_buffer->Release();
  r.quad.d3d_buffer = nullptr;
  for (nglTexture*& blur : r.blur) {
    nglDestroyTexture(blur);
    blur = nullptr;
  }
  delete g_post_process_chain;
  g_post_process_chain = nullptr;
}

void post_process_lost_device_release() {
  // Read before the release, which sets built to false.
  rebuild_after_reset = g_post_process_resources.built;
  // Render targets live in Direct3D 9's default pool, and a device reset fails while such
  // resources still exist.
  post_process_release();
}

void post_process_lost_device_restore() {
  if (rebuild_after_reset) post_process_build();
  rebuild_after_reset = false;
}

void post_process_shutdown() {
  post_process_release();
  rebuild_after_reset = false;
  post_process_resources& r = g_post_process_resources;
  // Needed although the release unbinds too: that one returns early when nothing is built, and the
  // declaration may still be there from an earlier build.
  unbind_declaration();
  if (r.screen_format.declaration != nullptr) r.screen_format.declaration->Release();
  r.screen_format.declaration = nullptr;
}
