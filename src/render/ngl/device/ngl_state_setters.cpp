// The setters beside the single-entry ones: textures by object, vertex
// streams with their declaration, targets, scissor and packed colours.
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

void nglSetTexture(uint32_t stage, nglTexture* texture) {
  nglSetD3DTexture(stage, texture ? texture->d3d_texture : nullptr);
}

void nglSetVertexStream(const nglVertexBuffer* buffer, const nglVertexFormat* format, uint32_t offset,
                        uint32_t stream) {
  IDirect3DVertexDeclaration9* declaration = format ? format->declaration : nullptr;
  IDirect3DVertexBuffer9* d3d_buffer = buffer ? buffer->d3d_buffer : nullptr;
  uint32_t stride = format ? format->stride : 0;
  uintptr_t wanted_declaration = reinterpret_cast<uintptr_t>(declaration);
  if (stream >= 16) {
    // No entry to keep it in: the device decides (it has 16 streams).
    if (nglDevice) nglDevice->SetStreamSource(stream, d3d_buffer, offset, stride);
    return;
  }
  ngl_stream_binding& entry = nglStateCache.streams[stream];
  bool same_declaration = nglStateCache.declaration == wanted_declaration;
  if (entry.buffer == buffer && entry.offset == offset && same_declaration) return;
  if (nglDevice) {
    if (!same_declaration) nglDevice->SetVertexDeclaration(declaration);
    // Also when only the declaration changed: the stride goes with the format.
    nglDevice->SetStreamSource(stream, d3d_buffer, offset, stride);
  }
  entry.buffer = buffer;
  entry.offset = offset;
  nglStateCache.declaration = wanted_declaration;
}

void nglClearTextureStage(uint32_t stage) {
  if (nglDevice) nglDevice->SetTexture(stage, nullptr);
  if (stage < 16) nglStateCache.textures[stage] = 0;
}

void nglSetRenderTarget(uint32_t index, IDirect3DSurface9* surface, bool release) {
  if (!surface) {
    if (index == 0) {
      // Nothing to draw into: colour writes off.
      if (nglStateCache.color_write_on) {
        nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 0);
        nglStateCache.color_write_on = 0;
      }
    } else if (nglDevice) {
      nglDevice->SetRenderTarget(index, nullptr);
    }
    return;
  }
  if (index == 0 && !nglStateCache.color_write_on) {
    nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 15);
    nglStateCache.color_write_on = 1;
  }
  if (nglDevice) nglDevice->SetRenderTarget(index, surface);
  if (release) surface->Release();
}

IDirect3DSurface9* nglGetRenderTarget(uint32_t index) {
  IDirect3DSurface9* surface = nullptr;
  if (!nglDevice || nglDevice->GetRenderTarget(index, &surface) != D3D_OK) return nullptr;
  return surface;
}

IDirect3DSurface9* nglGetDepthStencilSurface() {
  IDirect3DSurface9* surface = nullptr;
  if (!nglDevice || nglDevice->GetDepthStencilSurface(&surface) != D3D_OK) return nullptr;
  return surface;
}

void nglSetScissorRect(int left, int top, int right, int bottom) {
  nglSetRenderStateCached(D3DRS_SCISSORTESTENABLE, 1);
  RECT rect = {left, top, right, bottom};
  if (nglDevice) nglDevice->SetScissorRect(&rect);
}

namespace {

// A channel × 255, truncated. Values outside 0..1 are held to the ends
// (and NaN to 0) rather than wrapping into another colour.
uint32_t channel_to_byte(float value) {
  float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

uint32_t nglColorToPacked(float r, float g, float b, float a) {
  return channel_to_byte(a) << 24 | channel_to_byte(r) << 16 | channel_to_byte(g) << 8 | channel_to_byte(b);
}
