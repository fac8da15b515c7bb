// The setters made of several cached writes, and the target, scissor and
// colour helpers beside them. Each state goes through the one rule of
// ngl_state_cache.h, in the order given, so a setter whose states are
// partly cached sends only the others.
#include <bit>

#include "d3d9/d3d9.h"
#include "render/ngl/ngl_device.h"
#include "render/ngl/ngl_state_cache.h"
#include "render/ngl/ngl_texture.h"

// A null texture and one with no device texture both bind null to the stage.
void nglSetTexture(uint32_t stage, nglTexture* texture) {
  nglSetD3DTexture(stage, texture ? texture->d3d_texture : nullptr);
}

void nglSetSamplerFilter(uint32_t stage, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter,
                         uint32_t max_anisotropy) {
  // Only minification may be anisotropic.
  if (mag_filter == D3DTEXF_ANISOTROPIC) mag_filter = D3DTEXF_LINEAR;
  // Asking for anisotropic in all three filters therefore gives anisotropic minification with
  // linear magnification and linear mip filtering.
  if (mip_filter == D3DTEXF_ANISOTROPIC) mip_filter = D3DTEXF_LINEAR;
  nglSetSamplerStateCached(stage, D3DSAMP_MINFILTER, min_filter);
  nglSetSamplerStateCached(stage, D3DSAMP_MAGFILTER, mag_filter);
  nglSetSamplerStateCached(stage, D3DSAMP_MIPFILTER, mip_filter);
  nglSetSamplerStateCached(stage, D3DSAMP_MAXANISOTROPY, max_anisotropy);
}

void nglSetSamplerAddress(uint32_t stage, uint32_t address_u, uint32_t address_v) {
  nglSetSamplerStateCached(stage, D3DSAMP_ADDRESSU, address_u);
  nglSetSamplerStateCached(stage, D3DSAMP_ADDRESSV, address_v);
}

// Binds buffer and format together. The stream entry holds the address of the wrapper object, not
// its device buffer, so the comparison does not see a d3d_buffer replaced inside the same wrapper;
// the entry has to be invalidated for that.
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
  // The device has one declaration for all streams, while buffer and offset are kept per stream.
  // With several streams the format of the last call decides the declaration.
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

// Turns depth testing on as well as choosing the comparison. To let every pixel pass, give
// D3DCMP_ALWAYS: switching D3DRS_ZENABLE off would stop depth writes too.
void nglSetZTestFunc(uint32_t compare) {
  nglSetRenderStateCached(D3DRS_ZENABLE, D3DZB_TRUE);
  nglSetRenderStateCached(D3DRS_ZFUNC, compare);
}

void nglSetZWriteEnable(bool on) { nglSetRenderStateCached(D3DRS_ZWRITEENABLE, on ? 1u : 0u); }

// The test stays on afterwards; ending it takes a cached write of 0 to D3DRS_ALPHATESTENABLE.
void set_alpha_test_state(uint32_t compare, uint32_t reference) {
  nglSetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
  nglSetRenderStateCached(D3DRS_ALPHAFUNC, compare);
  nglSetRenderStateCached(D3DRS_ALPHAREF, reference);
}

void nglSetCullMode(uint32_t mode) { nglSetRenderStateCached(D3DRS_CULLMODE, mode); }

void nglSetFillMode(uint32_t mode) { nglSetRenderStateCached(D3DRS_FILLMODE, mode); }

// Calls the device without comparing first, then records null so the entry agrees with it. Stages
// from 16 up, such as the vertex samplers, reach the device but have no entry.
void nglClearTextureStage(uint32_t stage) {
  if (nglDevice) nglDevice->SetTexture(stage, nullptr);
  if (stage < 16) nglStateCache.textures[stage] = 0;
}

// Blending is switched on by both blend setters and off only by
// nglDisableAlphaBlend or a cached write of 0.
void nglSetBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t op) {
  // Separate alpha blending is left as it was: after nglSetSeparateBlend, alpha keeps its own
  // factors until nglSetSeparateAlphaBlendEnable(0).
  nglSetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  nglSetRenderStateCached(D3DRS_SRCBLEND, source);
  nglSetRenderStateCached(D3DRS_DESTBLEND, dest);
  nglSetRenderStateCached(D3DRS_BLENDFACTOR, factor);
  nglSetRenderStateCached(D3DRS_BLENDOP, op);
}

void nglSetSeparateBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t alpha_source,
                         uint32_t alpha_dest, uint32_t op, uint32_t alpha_op) {
  nglSetBlend(source, dest, factor, op);
  nglSetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, 1);
  nglSetRenderStateCached(D3DRS_SRCBLENDALPHA, alpha_source);
  nglSetRenderStateCached(D3DRS_DESTBLENDALPHA, alpha_dest);
  nglSetRenderStateCached(D3DRS_BLENDOPALPHA, alpha_op);
}

// The factors and operations stay cached, so going back to the same blend sends just the enable.
void nglDisableAlphaBlend() { nglSetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0); }

// Direct3D takes these floats as raw bits in an integer state: 1.0 goes out as 0x3F800000. A
// numeric cast would cut a small bias such as 0.0001 to 0.
void nglSetDepthBias(float slope_scaled, float bias) {
  nglSetRenderStateCached(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32_t>(slope_scaled));
  nglSetRenderStateCached(D3DRS_DEPTHBIAS, std::bit_cast<uint32_t>(bias));
}

void nglSetSeparateAlphaBlendEnable(uint8_t on) { nglSetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, on); }

// This factor, the destination factor and the operation below count only while separate alpha
// blending is enabled.
void nglSetSrcBlendAlpha(uint32_t blend) { nglSetRenderStateCached(D3DRS_SRCBLENDALPHA, blend); }

void nglSetDestBlendAlpha(uint32_t blend) { nglSetRenderStateCached(D3DRS_DESTBLENDALPHA, blend); }

void nglSetBlendOpAlpha(uint32_t op) { nglSetRenderStateCached(D3DRS_BLENDOPALPHA, op); }

// Target 0 cannot be null in Direct3D 9, so a null surface there leaves the old target bound and
// masks its colour writes; other indices are really unbound. With release set, the caller's
// reference to a non-null surface is given up.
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
    // 15 is all four channels: red 1, green 2, blue 4 and alpha 8.
    nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 15);
    nglStateCache.color_write_on = 1;
  }
  // Setting target 0 also resets the device's viewport to the whole surface, so a smaller viewport
  // must be set after this call.
  if (nglDevice) nglDevice->SetRenderTarget(index, surface);
  // Comes after the bind, when the device holds its own reference.
  if (release) surface->Release();
}

// The device adds a reference to the surface it returns, which the caller must release; passing it
// back to nglSetRenderTarget with release set does that. Null when there is no device or the query
// fails.
IDirect3DSurface9* nglGetRenderTarget(uint32_t index) {
  IDirect3DSurface9* surface = nullptr;
  if (!nglDevice || nglDevice->GetRenderTarget(index, &surface) != D3D_OK) return nullptr;
  return surface;
}

// Carries a reference to release, as above; null also when no depth surface is bound.
IDirect3DSurface9* nglGetDepthStencilSurface() {
  IDirect3DSurface9* surface = nullptr;
  if (!nglDevice || nglDevice->GetDepthStencilSurface(&surface) != D3D_OK) return nullptr;
  return surface;
}

// The rectangle has no cache entry and is sent on every call. Right and bottom are exclusive, and
// the scissor test stays enabled.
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
  // Written as a negated test because comparisons with NaN are false, so NaN lands here with the
  // zero and negative values.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

// Red 1, green 0.5, blue 0, alpha 1 gives 0xFFFF7F00: 0.5 × 255 is 127.5, cut to 127.
uint32_t nglColorToPacked(float r, float g, float b, float a) {
  return channel_to_byte(a) << 24 | channel_to_byte(r) << 16 | channel_to_byte(g) << 8 | channel_to_byte(b);
}
