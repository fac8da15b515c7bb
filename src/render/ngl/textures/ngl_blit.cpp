// Full-target copies through the built-in shaders: the blit of a texture
// onto a surface, the copy of the depth buffer into its readable R32F
// texture, and the rebuild of a render target's mip chain from its top level.
#include "d3d9/d3d9.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

struct position_uv {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(position_uv) == 20, "the position-uv stride");

// Clip space −1..1 as a two-triangle strip, texture coordinates moved by
// (du, dv).
void draw_full_target(float du, float dv) {
  const position_uv strip[4] = {
      {-1.0f, 1.0f, 0.0f, 0.0f + du, 0.0f + dv},
      {1.0f, 1.0f, 0.0f, 1.0f + du, 0.0f + dv},
      {-1.0f, -1.0f, 0.0f, 0.0f + du, 1.0f + dv},
      {1.0f, -1.0f, 0.0f, 1.0f + du, 1.0f + dv},
  };
  const nglVertexFormat* format = ngl_builtin_format(ngl_format_position_uv);
  nglDevice->SetVertexDeclaration(format->declaration);
  nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, primitive_count(D3DPT_TRIANGLESTRIP, 4), strip,
                             sizeof(position_uv));
  // The declaration was set behind the cache, and a user-pointer draw leaves
  // stream 0 unbound on the device.
  nglStateCache.declaration = ngl_state_invalid;
  nglStateCache.streams[0].buffer = reinterpret_cast<const void*>(static_cast<uintptr_t>(ngl_state_invalid));
}

// The states every copy draws with; answers the depth-write state the
// device had, for the restore.
DWORD begin_copy() {
  DWORD depth_writes = TRUE;
  nglDevice->GetRenderState(D3DRS_ZWRITEENABLE, &depth_writes);
  nglSetFillMode(D3DFILL_SOLID);
  nglSetCullMode(D3DCULL_NONE);
  nglSetRenderStateCached(D3DRS_ZENABLE, D3DZB_FALSE);
  nglSetZWriteEnable(false);
  nglSetRenderStateCached(D3DRS_FOGENABLE, FALSE);
  return depth_writes;
}

void end_copy(DWORD depth_writes) {
  nglSetZWriteEnable(depth_writes != 0);
  nglSetRenderStateCached(D3DRS_ZENABLE, D3DZB_TRUE);
}

// Stage 0 with point sampling and clamped addressing (map flags 0x70).
void bind_point_clamped(nglTexture* texture) {
  if (!nglBindTexture(0, texture, 0x70, 1)) nglSetTexture(0, nullptr);
}

}  // namespace

void nglCopyTextureToSurface(IDirect3DSurface9* surface, nglTexture* texture) {
  if (nglDevice == nullptr || surface == nullptr || texture == nullptr) return;
  const DWORD depth_writes = begin_copy();
  nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_blit));
  nglSetPixelShader(ngl_builtin_pixel_shader(ngl_ps_blit));
  bind_point_clamped(texture);
  nglSetRenderTarget(0, surface, false);
  draw_full_target(0.0f, 0.0f);
  end_copy(depth_writes);
  nglStateCache.vertex_shader = ngl_state_invalid;
  nglStateCache.pixel_shader = ngl_state_invalid;
}

void nglCopyDepthToTexture(IDirect3DSurface9* depth_copy_surface, nglTexture* depth_texture) {
  if (nglDevice == nullptr || depth_copy_surface == nullptr || depth_texture == nullptr) return;
  if (ngl_readable_depth_format() == 0) return;
  IDirect3DSurface9* saved_target = nglGetRenderTarget(0);
  IDirect3DSurface9* saved_depth = nglGetDepthStencilSurface();
  const DWORD depth_writes = begin_copy();
  // The depth buffer is read, so it cannot stay bound for writing.
  nglDevice->SetDepthStencilSurface(nullptr);
  nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_depth_copy));
  nglSetPixelShader(ngl_builtin_pixel_shader(
      ngl_readable_depth_format() == static_cast<uint32_t>(D3DFMT_RAWZ) ? ngl_ps_depth_copy_rawz
                                                                        : ngl_ps_depth_copy));
  bind_point_clamped(depth_texture);
  nglSetRenderTarget(0, depth_copy_surface, false);
  const float width = depth_texture->width != 0 ? static_cast<float>(depth_texture->width) : 1.0f;
  const float height = depth_texture->height != 0 ? static_cast<float>(depth_texture->height) : 1.0f;
  draw_full_target(0.5f / width, 0.5f / height);
  if (saved_target != nullptr) nglSetRenderTarget(0, saved_target, true);
  nglDevice->SetDepthStencilSurface(saved_depth);
  if (saved_depth != nullptr) saved_depth->Release();
  end_copy(depth_writes);
  // Behind the cache's back: samplers, textures and shaders are unknown now.
  for (auto& stage : nglStateCache.sampler_states)
    for (uint32_t& state : stage) state = ngl_state_invalid;
  for (uintptr_t& texture : nglStateCache.textures) texture = ngl_state_invalid;
  nglStateCache.vertex_shader = ngl_state_invalid;
  nglStateCache.pixel_shader = ngl_state_invalid;
}

void ngl_rebuild_mip_chain(nglTexture* texture) {
  if (nglDevice == nullptr || texture == nullptr || texture->levels < 2 || texture->kind != D3DRTYPE_TEXTURE ||
      texture->d3d_texture == nullptr)
    return;
  nglSetCullMode(D3DCULL_NONE);
  nglDisableAlphaBlend();
  nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_blit));
  nglSetPixelShader(ngl_builtin_pixel_shader(ngl_ps_blit));
  // Map flags 0x71 with mip filtering off: the top level is what is sampled.
  nglSetTexture(0, texture);
  nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, 1);
  nglSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  auto* d3d = static_cast<IDirect3DTexture9*>(texture->d3d_texture);
  for (uint32_t level = 1; level < texture->levels; ++level) {
    IDirect3DSurface9* surface = nullptr;
    if (d3d->GetSurfaceLevel(level, &surface) != D3D_OK || surface == nullptr) break;
    nglSetRenderTarget(0, surface, true);
    draw_full_target(0.0f, 0.0f);
  }
  nglInvalidateStateCache();
}
