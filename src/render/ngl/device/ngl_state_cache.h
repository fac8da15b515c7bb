#pragma once
// The process-wide shadow of the device's state. Every setter compares the
// wanted value with its entry and only on a difference writes the entry and
// calls the device, so unchanged states never reach the driver. Code that
// sets device state behind the cache (effect passes, full-screen copies)
// invalidates the binding entries afterwards.
//
// Render-state and sampler-state entries start at zero; binding entries
// (textures, streams, indices, shaders, declaration) take the invalid
// marker 0xDEADBEEF on nglInvalidateStateCache. A new device holds the
// Direct3D defaults, several of them not 0 (depth test and writes on,
// culling counter-clockwise), so at creation the entries of those states
// become unknown and the others 0 (ngl_state_cache_start_device_states).
// After a device reset the device holds its defaults again, so the reset
// marks every render-state and sampler-state entry unknown
// (ngl_state_cache_forget_device_states).
//
// The state setters are inline: a draw re-sets its whole state and most of
// it is unchanged, so the common path is one compare per state. A state
// index past the tables is a caller's mistake and is refused (reported
// once); the vertex-texture samplers, which have no entries, go to the
// device uncached.

#include <bit>
#include <cstdint>

#include "win32/win_types.h"

struct IDirect3DBaseTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DVertexDeclaration9;
struct _D3DVERTEXELEMENT9;  // the tag of D3DVERTEXELEMENT9
struct nglTexture;

constexpr uint32_t ngl_state_invalid = 0xDEADBEEFu;

struct ngl_stream_binding {
  const void* buffer;  // the vertex-buffer object, or the invalid marker
  uint32_t offset;
};

struct nglStateCacheTables {
  uint32_t render_states[256];
  uint32_t sampler_states[16][16];
  uintptr_t textures[16];
  ngl_stream_binding streams[16];
  uintptr_t index_buffer;
  uintptr_t pixel_shader;
  uintptr_t vertex_shader;
  uintptr_t declaration;
  // Whether colour writes were switched on for a bound target 0
  // (nglSetRenderTarget).
  uint8_t color_write_on;
  // Whether a refused render-state or sampler-state index was reported.
  uint8_t refused_render_state_reported;
  uint8_t refused_sampler_state_reported;
};
extern nglStateCacheTables nglStateCache;

// A vertex-buffer object: its first field is the device buffer.
struct nglVertexBuffer {
  IDirect3DVertexBuffer9* d3d_buffer;
};
// A vertex format: stride, element list, and the declaration made from it.
struct nglVertexFormat {
  uint32_t stride;
  const _D3DVERTEXELEMENT9* elements;
  IDirect3DVertexDeclaration9* declaration;
};
// A shader object as the setters take it: its first field is the device shader.
struct nglVertexShaderObject {
  IDirect3DVertexShader9* d3d_shader;
};
struct nglPixelShaderObject {
  IDirect3DPixelShader9* d3d_shader;
};

// The device calls behind the inline setters (the entry is already written).
HRESULT ngl_state_cache_send_render_state(uint32_t state, uint32_t value);
void ngl_state_cache_send_sampler_state(uint32_t stage, uint32_t type, uint32_t value);
void ngl_state_cache_send_texture(uint32_t stage, IDirect3DBaseTexture9* texture);
void ngl_state_cache_send_vertex_shader(IDirect3DVertexShader9* shader);
void ngl_state_cache_send_pixel_shader(IDirect3DPixelShader9* shader);
void ngl_state_cache_send_indices(IDirect3DIndexBuffer9* indices);
// A write past the tables: nothing reaches the device; the first of each
// kind is reported.
HRESULT ngl_state_cache_refuse_render_state(uint32_t state, uint32_t value);
void ngl_state_cache_refuse_sampler_state(uint32_t stage, uint32_t type, uint32_t value);

// The four vertex-texture samplers' stage numbers (they follow the
// displacement-map sampler, 256).
constexpr uint32_t ngl_vertex_texture_sampler_first = 257, ngl_vertex_texture_sampler_count = 4;

// One cached render-state write: 0 when the entry already held the value
// (nothing sent), else the device's answer. A state past 255 is refused.
inline HRESULT nglSetRenderStateCached(uint32_t state, uint32_t value) {
  if (state >= 256) return ngl_state_cache_refuse_render_state(state, value);
  if (nglStateCache.render_states[state] == value) return 0;
  nglStateCache.render_states[state] = value;
  return ngl_state_cache_send_render_state(state, value);
}

// A stage or type past 15 is refused, except that the vertex-texture
// samplers go to the device uncached.
inline void nglSetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage < 16 && type < 16) {
    if (nglStateCache.sampler_states[stage][type] == value) return;
    nglStateCache.sampler_states[stage][type] = value;
  } else if (type >= 16 || stage - ngl_vertex_texture_sampler_first >= ngl_vertex_texture_sampler_count) {
    ngl_state_cache_refuse_sampler_state(stage, type, value);
    return;
  }
  ngl_state_cache_send_sampler_state(stage, type, value);
}

inline void nglSetD3DTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  if (stage < 16) {
    uintptr_t wanted = reinterpret_cast<uintptr_t>(texture);
    if (nglStateCache.textures[stage] == wanted) return;
    nglStateCache.textures[stage] = wanted;
  }
  ngl_state_cache_send_texture(stage, texture);
}

inline void nglSetD3DVertexShader(IDirect3DVertexShader9* shader) {
  uintptr_t wanted = reinterpret_cast<uintptr_t>(shader);
  if (nglStateCache.vertex_shader == wanted) return;
  nglStateCache.vertex_shader = wanted;
  ngl_state_cache_send_vertex_shader(shader);
}

inline void nglSetD3DPixelShader(IDirect3DPixelShader9* shader) {
  uintptr_t wanted = reinterpret_cast<uintptr_t>(shader);
  if (nglStateCache.pixel_shader == wanted) return;
  nglStateCache.pixel_shader = wanted;
  ngl_state_cache_send_pixel_shader(shader);
}

inline void nglSetIndexBuffer(IDirect3DIndexBuffer9* indices) {
  uintptr_t wanted = reinterpret_cast<uintptr_t>(indices);
  if (nglStateCache.index_buffer == wanted) return;
  nglStateCache.index_buffer = wanted;
  ngl_state_cache_send_indices(indices);
}

// The object's device shader (null object: no shader).
inline void nglSetVertexShader(const nglVertexShaderObject* shader) {
  nglSetD3DVertexShader(shader ? shader->d3d_shader : nullptr);
}
inline void nglSetPixelShader(const nglPixelShaderObject* shader) {
  nglSetD3DPixelShader(shader ? shader->d3d_shader : nullptr);
}

// The texture's device texture (null texture: unbinds the stage).
void nglSetTexture(uint32_t stage, nglTexture* texture);
// The stream's identity is (buffer object, offset); the declaration is the
// format's and is shared by all streams.
void nglSetVertexStream(const nglVertexBuffer* buffer, const nglVertexFormat* format, uint32_t offset, uint32_t stream);
// Unconditional: the stage is unbound on the device and null in its entry.
void nglClearTextureStage(uint32_t stage);

// The setters of several states, each through the rule in the order given,
// so only the changed ones are sent. Inline too: a material's draw calls
// them for every stage.
namespace ngl_cached_state {
// Render states.
constexpr uint32_t depth_enable = 7, fill_mode = 8, depth_write = 14, alpha_test_enable = 15, source_blend = 19,
                   dest_blend = 20, cull_mode = 22, depth_function = 23, alpha_reference = 24, alpha_function = 25,
                   alpha_blend_enable = 27, blend_op = 171, slope_scaled_depth_bias = 175, blend_factor = 193,
                   depth_bias = 195, separate_alpha_blend = 206, source_blend_alpha = 207, dest_blend_alpha = 208,
                   blend_op_alpha = 209;
// Sampler states, and the filters.
constexpr uint32_t address_u = 1, address_v = 2, mag_filter = 5, min_filter = 6, mip_filter = 7, max_anisotropy = 10;
constexpr uint32_t filter_linear = 2, filter_anisotropic = 3;
}  // namespace ngl_cached_state

// Minification as given; magnification and mip with anisotropic taken down
// to linear (only minification may be anisotropic); then the anisotropy.
inline void nglSetSamplerFilter(uint32_t stage, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter,
                                uint32_t max_anisotropy) {
  namespace s = ngl_cached_state;
  if (mag_filter == s::filter_anisotropic) mag_filter = s::filter_linear;
  if (mip_filter == s::filter_anisotropic) mip_filter = s::filter_linear;
  nglSetSamplerStateCached(stage, s::min_filter, min_filter);
  nglSetSamplerStateCached(stage, s::mag_filter, mag_filter);
  nglSetSamplerStateCached(stage, s::mip_filter, mip_filter);
  nglSetSamplerStateCached(stage, s::max_anisotropy, max_anisotropy);
}
inline void nglSetSamplerAddress(uint32_t stage, uint32_t address_u, uint32_t address_v) {
  nglSetSamplerStateCached(stage, ngl_cached_state::address_u, address_u);
  nglSetSamplerStateCached(stage, ngl_cached_state::address_v, address_v);
}
// Depth test on, then the compare function.
inline void nglSetZTestFunc(uint32_t compare) {
  nglSetRenderStateCached(ngl_cached_state::depth_enable, 1);
  nglSetRenderStateCached(ngl_cached_state::depth_function, compare);
}
inline void nglSetZWriteEnable(bool on) { nglSetRenderStateCached(ngl_cached_state::depth_write, on ? 1 : 0); }
// Alpha test on, the function, then the reference (0-255).
inline void set_alpha_test_state(uint32_t compare, uint32_t reference) {
  nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 1);
  nglSetRenderStateCached(ngl_cached_state::alpha_function, compare);
  nglSetRenderStateCached(ngl_cached_state::alpha_reference, reference);
}
// Alpha test off; the function and reference stay as the last draw left
// them, since no draw reads them with the test off.
inline void nglDisableAlphaTest() { nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 0); }
inline void nglSetCullMode(uint32_t mode) { nglSetRenderStateCached(ngl_cached_state::cull_mode, mode); }
inline void nglSetFillMode(uint32_t mode) { nglSetRenderStateCached(ngl_cached_state::fill_mode, mode); }

// Blending is switched on by both blend setters and off only by
// nglDisableAlphaBlend or a cached write of 0.
inline void nglSetBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t op) {
  nglSetRenderStateCached(ngl_cached_state::alpha_blend_enable, 1);
  nglSetRenderStateCached(ngl_cached_state::source_blend, source);
  nglSetRenderStateCached(ngl_cached_state::dest_blend, dest);
  nglSetRenderStateCached(ngl_cached_state::blend_factor, factor);
  nglSetRenderStateCached(ngl_cached_state::blend_op, op);
}
inline void nglSetSeparateBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t alpha_source,
                                uint32_t alpha_dest, uint32_t op, uint32_t alpha_op) {
  nglSetBlend(source, dest, factor, op);
  nglSetRenderStateCached(ngl_cached_state::separate_alpha_blend, 1);
  nglSetRenderStateCached(ngl_cached_state::source_blend_alpha, alpha_source);
  nglSetRenderStateCached(ngl_cached_state::dest_blend_alpha, alpha_dest);
  nglSetRenderStateCached(ngl_cached_state::blend_op_alpha, alpha_op);
}
inline void nglDisableAlphaBlend() { nglSetRenderStateCached(ngl_cached_state::alpha_blend_enable, 0); }
// Each value's bit pattern is the state's word.
inline void nglSetDepthBias(float slope_scaled, float bias) {
  nglSetRenderStateCached(ngl_cached_state::slope_scaled_depth_bias, std::bit_cast<uint32_t>(slope_scaled));
  nglSetRenderStateCached(ngl_cached_state::depth_bias, std::bit_cast<uint32_t>(bias));
}
// The byte widened to the state's word.
inline void nglSetSeparateAlphaBlendEnable(uint8_t on) {
  nglSetRenderStateCached(ngl_cached_state::separate_alpha_blend, on);
}
inline void nglSetSrcBlendAlpha(uint32_t blend) {
  nglSetRenderStateCached(ngl_cached_state::source_blend_alpha, blend);
}
inline void nglSetDestBlendAlpha(uint32_t blend) { nglSetRenderStateCached(ngl_cached_state::dest_blend_alpha, blend); }
inline void nglSetBlendOpAlpha(uint32_t op) { nglSetRenderStateCached(ngl_cached_state::blend_op_alpha, op); }

// Targets and scissor.
struct IDirect3DSurface9;
// Target 0 keeps colour writes in step with it through a one-byte flag: on
// (mask 15) when a surface is bound while the flag is clear, off (0) when
// none is. Target 0 without a surface binds nothing (the device refuses
// it); targets 1-3 without one are unbound. With release set, the caller's
// reference to the surface is given up after binding.
void nglSetRenderTarget(uint32_t index, IDirect3DSurface9* surface, bool release);
// Counted references to what the device holds now, or null.
IDirect3DSurface9* nglGetRenderTarget(uint32_t index);
IDirect3DSurface9* nglGetDepthStencilSurface();
// Scissor test on through the cache, then the rectangle.
void nglSetScissorRect(int left, int top, int right, int bottom);

// The binding entries take the invalid marker.
void nglInvalidateStateCache();
// At device creation: the render-state and sampler-state entries of the
// states whose Direct3D default is not 0 unknown, the others 0.
void ngl_state_cache_start_device_states();
// After a device reset: render-state and sampler-state entries unknown too.
void ngl_state_cache_forget_device_states();
// Unbinds stream 0, the indices, both shaders and the 16 stages on the
// device and nulls those entries and the declaration's.
void ngliUnbindAll();
// Packs four 0..1 floats into a colour: alpha in the top byte, then red,
// green, blue; each channel × 255, truncated. A channel outside 0..1 is held
// to the nearer end and NaN packs as 0, so no channel spills into another.
uint32_t nglColorToPacked(float r, float g, float b, float a);
// The shader nodes' name for the same packing, one conversion for both.
inline uint32_t color_to_argb32(float r, float g, float b, float a) { return nglColorToPacked(r, g, b, a); }
