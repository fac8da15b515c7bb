#pragma once
// The process-wide shadow of the device's state. Every setter compares the
// wanted value with its entry and only on a difference writes the entry and
// calls the device, so unchanged states never reach the driver. Code that
// sets device state behind the cache (effect passes, full-screen copies)
// invalidates the binding entries afterwards.
//
// Render-state and sampler-state entries start at zero; binding entries
// (textures, streams, indices, shaders, declaration) take the invalid
// marker 0xDEADBEEF on nglInvalidateStateCache. After a device reset the
// device holds its defaults again, so the reset marks the render-state and
// sampler-state entries unknown too (ngl_state_cache_forget_device_states).

#include <cstdint>

struct IDirect3DBaseTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DVertexDeclaration9;
struct D3DVERTEXELEMENT9;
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
};
extern nglStateCacheTables nglStateCache;

// A vertex-buffer object: its first field is the device buffer.
struct nglVertexBuffer {
  IDirect3DVertexBuffer9* d3d_buffer;
};
// A vertex format: stride, element list, and the declaration made from it.
struct nglVertexFormat {
  uint32_t stride;
  const D3DVERTEXELEMENT9* elements;
  IDirect3DVertexDeclaration9* declaration;
};
// A shader object as the setters take it: its first field is the device shader.
struct nglVertexShaderObject {
  IDirect3DVertexShader9* d3d_shader;
};
struct nglPixelShaderObject {
  IDirect3DPixelShader9* d3d_shader;
};

// One cached render-state write.
void nglSetRenderStateCached(uint32_t state, uint32_t value);
void nglSetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value);

void nglSetTexture(uint32_t stage, nglTexture* texture);
void nglSetD3DTexture(uint32_t stage, IDirect3DBaseTexture9* texture);
void nglSetSamplerFilter(uint32_t stage, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter,
                         uint32_t max_anisotropy);
void nglSetSamplerAddress(uint32_t stage, uint32_t address_u, uint32_t address_v);
void nglSetVertexStream(const nglVertexBuffer* buffer, const nglVertexFormat* format, uint32_t offset,
                        uint32_t stream);
void nglSetIndexBuffer(IDirect3DIndexBuffer9* indices);
void nglSetZTestFunc(uint32_t compare);
void nglSetZWriteEnable(bool on);
void set_alpha_test_state(uint32_t compare, uint32_t reference);
void nglSetCullMode(uint32_t mode);
void nglSetFillMode(uint32_t mode);
void nglSetVertexShader(const nglVertexShaderObject* shader);
void nglSetPixelShader(const nglPixelShaderObject* shader);
void nglSetD3DVertexShader(IDirect3DVertexShader9* shader);
void nglSetD3DPixelShader(IDirect3DPixelShader9* shader);
void nglClearTextureStage(uint32_t stage);

// Blending and bias.
void nglSetBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t op);
void nglSetSeparateBlend(uint32_t source, uint32_t dest, uint32_t factor, uint32_t alpha_source,
                         uint32_t alpha_dest, uint32_t op, uint32_t alpha_op);
void nglDisableAlphaBlend();
void nglSetDepthBias(float slope_scaled, float bias);
void nglSetSeparateAlphaBlendEnable(uint8_t on);
void nglSetSrcBlendAlpha(uint32_t blend);
void nglSetDestBlendAlpha(uint32_t blend);
void nglSetBlendOpAlpha(uint32_t op);

// Targets and scissor.
struct IDirect3DSurface9;
void nglSetRenderTarget(uint32_t index, IDirect3DSurface9* surface, bool release);
IDirect3DSurface9* nglGetRenderTarget(uint32_t index);
IDirect3DSurface9* nglGetDepthStencilSurface();
void nglSetScissorRect(int left, int top, int right, int bottom);

// The binding entries take the invalid marker.
void nglInvalidateStateCache();
// After a device reset: render-state and sampler-state entries unknown too.
void ngl_state_cache_forget_device_states();
// Unbinds stream 0, the indices, both shaders and the 16 stages on the
// device and nulls those entries and the declaration's.
void ngliUnbindAll();
// Packs four 0..1 floats into a colour: alpha in the top byte, then red,
// green, blue; each channel × 255, truncated.
uint32_t nglColorToPacked(float r, float g, float b, float a);
