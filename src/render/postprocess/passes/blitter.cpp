#include "render/postprocess/passes/blitter.h"

#include <cstring>

#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/handlers/shader_manager.h"

namespace {

// Covers the unit square; what lies beyond 1 falls outside the viewport.
constexpr blitter_vertex triangle[3] = {{0, 0, 0, 0}, {2, 0, 2, 0}, {0, 2, 0, 2}};
static_assert(sizeof(triangle) == 48);

constexpr uint32_t stream_bytes = sizeof(triangle);

const nglVertexShaderObject* vertex_shader_named(const char* name) {
  return reinterpret_cast<const nglVertexShaderObject*>(
      g_shader_manager.find_vertex_shader_slot(compute_string_hash(name)));
}

const nglPixelShaderObject* pixel_shader_named(const char* name) {
  return reinterpret_cast<const nglPixelShaderObject*>(
      g_shader_manager.find_pixel_shader_slot(compute_string_hash(name)));
}

}  // namespace

void nglUnbindDepthStencil() {
  if (nglDevice != nullptr) nglDevice->SetDepthStencilSurface(nullptr);
}

Blitter::Blitter()
    : ref_count(1),
      vertex_buffer{nullptr},
      elements{{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
               {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
               D3DDECL_END()},
      format{sizeof(blitter_vertex), elements, nullptr},
      vertex_shader(nullptr),
      texture_ps(nullptr),
      solid_color_ps(nullptr),
      depth_texture_ps(nullptr),
      color_depth_texture_ps(nullptr) {
  reset_stage_transforms();
}

Blitter::~Blitter() {
  if (nglDevice != nullptr) {
    // Nothing the device still binds may point at what goes here.
    nglDevice->SetStreamSource(0, nullptr, 0, 0);
    nglDevice->SetVertexShader(nullptr);
    nglDevice->SetPixelShader(nullptr);
  }
  nglStateCache.streams[0] = {nullptr, 0};
  nglStateCache.vertex_shader = 0;
  nglStateCache.pixel_shader = 0;
  if (vertex_buffer.d3d_buffer != nullptr) vertex_buffer.d3d_buffer->Release();
  vertex_buffer.d3d_buffer = nullptr;
  if (format.declaration != nullptr) {
    // The device's binding would keep the declaration alive.
    IDirect3DVertexDeclaration9* bound = nullptr;
    if (nglDevice != nullptr && nglDevice->GetVertexDeclaration(&bound) == D3D_OK && bound != nullptr) {
      if (bound == format.declaration) nglDevice->SetVertexDeclaration(nullptr);
      bound->Release();
    }
    if (nglStateCache.declaration == reinterpret_cast<uintptr_t>(format.declaration)) nglStateCache.declaration = 0;
    format.declaration->Release();
  }
  format.declaration = nullptr;
  vertex_shader = nullptr;
  texture_ps = solid_color_ps = depth_texture_ps = color_depth_texture_ps = nullptr;
}

void Blitter::release() {
  if (ref_count > 0 && --ref_count == 0) delete this;
}

bool Blitter::init() {
  if (nglDevice == nullptr) return false;
  if (format.declaration == nullptr) nglDevice->CreateVertexDeclaration(elements, &format.declaration);
  vertex_shader = vertex_shader_named("blitter_vs");
  texture_ps = pixel_shader_named("blitter_texture_ps");
  solid_color_ps = pixel_shader_named("blitter_solid_color_ps");
  depth_texture_ps = pixel_shader_named("blitter_depth_texture_ps");
  color_depth_texture_ps = pixel_shader_named("blitter_color_depth_texture_ps");
  if (vertex_buffer.d3d_buffer == nullptr &&
      nglDevice->CreateVertexBuffer(stream_bytes, 0, 0, D3DPOOL_MANAGED, &vertex_buffer.d3d_buffer, nullptr) !=
          D3D_OK) {
    vertex_buffer.d3d_buffer = nullptr;
    return false;
  }
  void* data = nullptr;
  if (vertex_buffer.d3d_buffer->Lock(0, stream_bytes, &data, 0) != D3D_OK || data == nullptr) return false;
  std::memcpy(data, triangle, stream_bytes);
  vertex_buffer.d3d_buffer->Unlock();
  return true;
}

void Blitter::reset_stage_transforms() {
  for (uint32_t s = 0; s < stage_count; ++s) {
    scale_u[s] = 1.0f;
    scale_v[s] = 1.0f;
    offset_u[s] = 0.0f;
    offset_v[s] = 0.0f;
  }
}

void Blitter::draw(float x, float y, float w, float h, float u, float v, float uw, float vh, float depth) {
  if (x + w < 0.0f || x > 1.0f || y + h < 0.0f || y > 1.0f) return;
  if (nglDevice == nullptr) return;
  D3DVIEWPORT9 viewport{};
  nglDevice->GetViewport(&viewport);
  const float vw = static_cast<float>(viewport.Width);
  const float vh_pixels = static_cast<float>(viewport.Height);

  float constants[19][4];
  for (uint32_t s = 0; s < stage_count; ++s) {
    constants[s][0] = scale_u[s];
    constants[s][1] = scale_v[s];
    constants[s][2] = offset_u[s];
    constants[s][3] = offset_v[s];
  }
  // Clip units, moved half a pixel as Direct3D 9 samples texel centres.
  constants[16][0] = 2.0f * w;
  constants[16][1] = 2.0f * h;
  constants[16][2] = 2.0f * x - 1.0f - 1.0f / vw;
  constants[16][3] = 2.0f * y - 1.0f + 1.0f / vh_pixels;
  constants[17][0] = uw;
  constants[17][1] = -vh;
  constants[17][2] = u;
  constants[17][3] = 1.0f - v;
  constants[18][0] = 0.0f;
  constants[18][1] = 0.0f;
  constants[18][2] = depth;
  constants[18][3] = 1.0f;
  nglDevice->SetVertexShaderConstantF(0, &constants[0][0], 19);

  nglSetVertexShader(vertex_shader);
  nglSetVertexStream(&vertex_buffer, &format, 0, 0);

  const int X = static_cast<int>(viewport.X), Y = static_cast<int>(viewport.Y);
  const int W = static_cast<int>(viewport.Width), H = static_cast<int>(viewport.Height);
  int left = X + static_cast<int>(x * vw);
  int right = X + static_cast<int>((x + w) * vw);
  int top = Y + static_cast<int>(y * vh_pixels);
  int bottom = Y + static_cast<int>((y + h) * vh_pixels);
  if (left < X) left = X;
  if (right > X + W) right = X + W;
  if (top < Y) top = Y;
  if (bottom > Y + H) bottom = Y + H;
  D3DVIEWPORT9 pass{static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
                    static_cast<DWORD>(bottom - top), 0.0f, 1.0f};
  nglDevice->SetViewport(&pass);
  nglSetScissorRect(left, top, right, bottom);

  nglSetCullMode(D3DCULL_CW);
  nglDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);

  D3DVIEWPORT9 whole{viewport.X, viewport.Y, viewport.Width, viewport.Height, 0.0f, 1.0f};
  nglDevice->SetViewport(&whole);
  nglSetScissorRect(X, Y, X + W, Y + H);
}

void Blitter::draw_texture(float x, float y, float w, float h, float u, float v, float uw, float vh, float depth,
                           const texture_desc* texture) {
  nglSetPixelShader(texture_ps);
  nglSetD3DTexture(0, texture != nullptr ? texture->texture : nullptr);
  draw(x, y, w, h, u, v, uw, vh, depth);
  nglClearTextureStage(0);
}

void Blitter::copy_texture(IDirect3DSurface9* destination, const texture_desc* source) {
  if (destination == nullptr || source == nullptr || source->texture == nullptr || nglDevice == nullptr) return;
  IDirect3DSurface9* kept_target = nglGetRenderTarget(0);
  IDirect3DSurface9* kept_depth = nglGetDepthStencilSurface();
  nglSetRenderTarget(0, destination, false);
  nglUnbindDepthStencil();
  nglDisableAlphaBlend();
  nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 0);
  nglSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  nglSetSamplerFilter(0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 1);
  draw_texture_full(source);
  nglSetRenderTarget(0, kept_target, true);
  nglDevice->SetDepthStencilSurface(kept_depth);
  if (kept_depth != nullptr) kept_depth->Release();
}
