#include "render/ngl/device/ngl_state_cache.h"

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"

namespace s = ngl_cached_state;
static_assert(s::depth_enable == D3DRS_ZENABLE && s::fill_mode == D3DRS_FILLMODE &&
              s::depth_write == D3DRS_ZWRITEENABLE && s::alpha_test_enable == D3DRS_ALPHATESTENABLE &&
              s::source_blend == D3DRS_SRCBLEND && s::dest_blend == D3DRS_DESTBLEND && s::cull_mode == D3DRS_CULLMODE &&
              s::depth_function == D3DRS_ZFUNC && s::alpha_reference == D3DRS_ALPHAREF &&
              s::alpha_function == D3DRS_ALPHAFUNC && s::alpha_blend_enable == D3DRS_ALPHABLENDENABLE &&
              s::blend_op == D3DRS_BLENDOP && s::slope_scaled_depth_bias == D3DRS_SLOPESCALEDEPTHBIAS &&
              s::blend_factor == D3DRS_BLENDFACTOR && s::depth_bias == D3DRS_DEPTHBIAS &&
              s::separate_alpha_blend == D3DRS_SEPARATEALPHABLENDENABLE &&
              s::source_blend_alpha == D3DRS_SRCBLENDALPHA && s::dest_blend_alpha == D3DRS_DESTBLENDALPHA &&
              s::blend_op_alpha == D3DRS_BLENDOPALPHA);
static_assert(s::address_u == D3DSAMP_ADDRESSU && s::address_v == D3DSAMP_ADDRESSV &&
              s::mag_filter == D3DSAMP_MAGFILTER && s::min_filter == D3DSAMP_MINFILTER &&
              s::mip_filter == D3DSAMP_MIPFILTER && s::max_anisotropy == D3DSAMP_MAXANISOTROPY &&
              s::filter_linear == D3DTEXF_LINEAR && s::filter_anisotropic == D3DTEXF_ANISOTROPIC);

// Zero-initialised: every entry starts at 0, as the device is taken to hold
// nothing the program has not set.
nglStateCacheTables nglStateCache;

// The device calls. A device call's answer is not examined by the setters;
// the entry is already written, so a refused call still leaves the entry at
// the wanted value. With no device there is nothing to call.

HRESULT ngl_state_cache_send_render_state(uint32_t state, uint32_t value) {
  if (!nglDevice) return D3DERR_INVALIDCALL;
  return nglDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void ngl_state_cache_send_sampler_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (nglDevice) nglDevice->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), value);
}

void ngl_state_cache_send_texture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  if (nglDevice) nglDevice->SetTexture(stage, texture);
}

void ngl_state_cache_send_vertex_shader(IDirect3DVertexShader9* shader) {
  if (nglDevice) nglDevice->SetVertexShader(shader);
}

void ngl_state_cache_send_pixel_shader(IDirect3DPixelShader9* shader) {
  if (nglDevice) nglDevice->SetPixelShader(shader);
}

void ngl_state_cache_send_indices(IDirect3DIndexBuffer9* indices) {
  if (nglDevice) nglDevice->SetIndices(indices);
}

void nglInvalidateStateCache() {
  for (uintptr_t& texture : nglStateCache.textures) texture = ngl_state_invalid;
  for (ngl_stream_binding& stream : nglStateCache.streams) {
    stream.buffer = reinterpret_cast<const void*>(static_cast<uintptr_t>(ngl_state_invalid));
    stream.offset = ngl_state_invalid;
  }
  nglStateCache.index_buffer = ngl_state_invalid;
  nglStateCache.pixel_shader = ngl_state_invalid;
  nglStateCache.vertex_shader = ngl_state_invalid;
  nglStateCache.declaration = ngl_state_invalid;
}

// A reset puts every device state back to its default, which the entries do
// not know: an entry left at what was set before the reset would keep the
// next set of that value from the device. Unknown entries equal no value a
// caller sets, so each state's next set reaches the device.
void ngl_state_cache_forget_device_states() {
  for (uint32_t& state : nglStateCache.render_states) state = ngl_state_invalid;
  for (auto& stage : nglStateCache.sampler_states)
    for (uint32_t& state : stage) state = ngl_state_invalid;
  nglInvalidateStateCache();
}

void ngliUnbindAll() {
  if (nglDevice) {
    nglDevice->SetStreamSource(0, nullptr, 0, 0);
    nglDevice->SetIndices(nullptr);
    nglDevice->SetVertexShader(nullptr);
    nglDevice->SetPixelShader(nullptr);
    for (DWORD stage = 0; stage < 16; ++stage) nglDevice->SetTexture(stage, nullptr);
  }
  nglStateCache.streams[0] = {nullptr, 0};
  nglStateCache.index_buffer = 0;
  nglStateCache.vertex_shader = 0;
  nglStateCache.pixel_shader = 0;
  for (uintptr_t& texture : nglStateCache.textures) texture = 0;
  nglStateCache.declaration = 0;
}
