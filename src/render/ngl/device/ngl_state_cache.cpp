#include "render/ngl/device/ngl_state_cache.h"

#include "core/debug/debug.h"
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

HRESULT ngl_state_cache_refuse_render_state(uint32_t state, uint32_t value) {
  if (!nglStateCache.refused_render_state_reported) {
    nglStateCache.refused_render_state_reported = 1;
    debug_printf("NGL: render state %u (value 0x%08X) is past the state table; not set.\n",
                 static_cast<unsigned>(state), static_cast<unsigned>(value));
  }
  return D3DERR_INVALIDCALL;
}

void ngl_state_cache_refuse_sampler_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (nglStateCache.refused_sampler_state_reported) return;
  nglStateCache.refused_sampler_state_reported = 1;
  debug_printf("NGL: sampler state %u of stage %u (value 0x%08X) is past the state table; not set.\n",
               static_cast<unsigned>(type), static_cast<unsigned>(stage), static_cast<unsigned>(value));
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

namespace {

// The render states whose Direct3D 9 default is not 0. The depth test's
// default hangs on whether the device was made with a depth buffer, so it
// counts as not 0 either way.
constexpr uint8_t render_states_not_zero_by_default[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_LASTPIXEL, D3DRS_SRCBLEND,
    D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAFUNC,
    37, 38,  // fog end and density, 1.0
    D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_CLIPPING, D3DRS_LIGHTING,
    141, 142,            // colour vertex, local viewer
    145, 146,            // diffuse and specular material sources
    154, 155, 158,       // point size, its minimum, point scale A
    161, 162, 166,       // multisample antialias and mask, point size maximum
    D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,
    172, 173,            // patch position and normal degrees
    178, 179, 182,       // tessellation levels, adaptive tessellation Z
    186, 187, 188, 189,  // the counter-clockwise stencil operations and function
    D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_BLENDFACTOR,
    D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA};

// The sampler states whose default is not 0: the three address modes,
// magnification and minification, and the anisotropy.
constexpr uint8_t sampler_states_not_zero_by_default[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW,
                                                          D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER,
                                                          D3DSAMP_MAXANISOTROPY};

}  // namespace

// An entry left at 0 for a state the device holds as 1 would keep the first
// request of 0 (depth writes off, culling off) from ever reaching it; an
// entry marked unknown everywhere would send every first 0 for nothing.
void ngl_state_cache_start_device_states() {
  for (uint32_t& state : nglStateCache.render_states) state = 0;
  for (uint8_t state : render_states_not_zero_by_default) nglStateCache.render_states[state] = ngl_state_invalid;
  for (auto& stage : nglStateCache.sampler_states) {
    for (uint32_t& state : stage) state = 0;
    for (uint8_t type : sampler_states_not_zero_by_default) stage[type] = ngl_state_invalid;
  }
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
