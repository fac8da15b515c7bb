/*
 * Keeps the vertex formats and shaders of the built-in draws in fixed tables and fills in their
 * device handles. ngliCreateBuiltinShaders makes whatever is still missing,
 * ngliReleaseBuiltinShaders drops it and nulls the handles, and the accessors hand out pointers
 * into the tables. Those pointers stay valid throughout, but the handle behind one is null until
 * creation succeeds and again after release.
 */
#include "render/ngl/shaders/ngl_builtin_shaders.h"

#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/shaders/kinds/shadow_depth.h"

namespace {

const D3DVERTEXELEMENT9 position_colour_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END()};
const D3DVERTEXELEMENT9 position_uv_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};
const D3DVERTEXELEMENT9 position_colour_uv_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};
const D3DVERTEXELEMENT9 position_4uv_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
    D3DDECL_END()};

// Each stride is the sum of its elements: 12 + 4 = 16, 12 + 8 = 20, 12 + 4 + 8 = 24 and 12 + 4 × 8
// = 44. The position in the table is the index ngl_builtin_format takes, so new formats must keep
// the order.
nglVertexFormat formats[ngl_builtin_format_count] = {
    {16, position_colour_elements, nullptr},
    {20, position_uv_elements, nullptr},
    {24, position_colour_uv_elements, nullptr},
    {44, position_4uv_elements, nullptr},
};

nglVertexShaderObject vertex_shaders[ngl_builtin_vertex_shader_count] = {};
nglPixelShaderObject pixel_shaders[ngl_builtin_pixel_shader_count] = {};

// The constants each shader names in its table: the depth copy's texel
// offset, the screen quad's transform, the solid colour; every pixel shader
// samples stage 0 as "s0".
std::vector<d3d9_blob::constant> vertex_constants(int index) {
  if (index == ngl_vs_depth_copy) return {{"texel_offset", 2, 0, 1}};
  if (index == ngl_vs_screen_quad) return {{"screen_transform", 2, 0, 4}};
  return {};
}
// ngl_ps_solid and ngl_ps_colour list no sampler. Registers must not overlap within a set: the
// radar blit has cutoff at 0 and colour at 1, while its sampler counts from 0 in another set.
std::vector<d3d9_blob::constant> pixel_constants(int index) {
  if (index == ngl_ps_solid) return {{"colour", 2, 0, 1}};
  if (index == ngl_ps_radar_blit) return {{"cutoff", 2, 0, 1}, {"colour", 2, 1, 1}, {"s0", 3, 0, 1}};
  if (index == ngl_ps_movie_yuv)
    return {{"yuv_to_rgb", 2, 0, 4}, {"s0", 3, 0, 1}, {"s1", 3, 1, 1}, {"s2", 3, 2, 1}};
  if (index == ngl_ps_colour) return {};
  return {{"s0", 3, 0, 1}};
}

// Video-range luma runs from 16 to 235, 219 steps, and chroma from 16 to 240, 224 steps; these
// factors stretch both to full range.
constexpr float luma_scale = 255.0f / 219.0f;
constexpr float chroma_scale = 255.0f / 224.0f;
constexpr float black = 16.0f / 255.0f;
constexpr float neutral = 128.0f / 255.0f;
// The BT.601 weights of red and blue in luma; green takes the remaining 0.587.
constexpr float kr = 0.299f, kb = 0.114f, kg = 1.0f - kr - kb;
constexpr float cr_to_r = 2.0f * (1.0f - kr) * chroma_scale;
constexpr float cb_to_b = 2.0f * (1.0f - kb) * chroma_scale;
// Green has no colour difference of its own; its share follows from luma being the weighted sum of
// red, green and blue.
constexpr float cr_to_g = -cr_to_r * kr / kg;
constexpr float cb_to_g = -cb_to_b * kb / kg;

}  // namespace

// Each row is multiplied with (Y, Cr, Cb, 1), Cr before Cb, and its last column removes the black
// and neutral offsets. With neutral chroma, luma 16/255 gives 0 and 235/255 gives 1 in all three
// colours.
const float ngl_movie_yuv_rows[4][4] = {
    {luma_scale, cr_to_r, 0.0f, -luma_scale * black - cr_to_r * neutral},
    {luma_scale, cr_to_g, cb_to_g, -luma_scale * black - (cr_to_g + cb_to_g) * neutral},
    {luma_scale, 0.0f, cb_to_b, -luma_scale * black - cb_to_b * neutral},
    {0.0f, 0.0f, 0.0f, 1.0f},
};

// An index out of range answers null, here and in the two accessors below.
const nglVertexFormat* ngl_builtin_format(int index) {
  return index >= 0 && index < ngl_builtin_format_count ? &formats[index] : nullptr;
}

const nglVertexShaderObject* ngl_builtin_vertex_shader(int index) {
  return index >= 0 && index < ngl_builtin_vertex_shader_count ? &vertex_shaders[index] : nullptr;
}

const nglPixelShaderObject* ngl_builtin_pixel_shader(int index) {
  return index >= 0 && index < ngl_builtin_pixel_shader_count ? &pixel_shaders[index] : nullptr;
}

// Can be called again: handles already made are skipped, since overwriting one would lose its
// reference. Without a device nothing happens.
void ngliCreateBuiltinShaders() {
  if (nglDevice == nullptr) return;
  for (nglVertexFormat& format : formats)
    if (format.declaration == nullptr) nglDevice->CreateVertexDeclaration(format.elements, &format.declaration);
  // A refused blob leaves its handle null; the draws that need it then
  // draw with no shader bound, as the device allows.
  for (int i = 0; i < ngl_builtin_vertex_shader_count; ++i) {
    if (vertex_shaders[i].d3d_shader != nullptr) continue;
    std::vector<uint32_t> blob =
        d3d9_blob::make(d3d9_blob::vertex_version, ngl_builtin_vertex_program(i), vertex_constants(i));
    // The device copies the code, so the blob may go at the end of the pass.
    nglDevice->CreateVertexShader(blob.data(), &vertex_shaders[i].d3d_shader);
  }
  for (int i = 0; i < ngl_builtin_pixel_shader_count; ++i) {
    if (pixel_shaders[i].d3d_shader != nullptr) continue;
    std::vector<uint32_t> blob =
        d3d9_blob::make(d3d9_blob::pixel_version, ngl_builtin_pixel_program(i), pixel_constants(i));
    nglDevice->CreatePixelShader(blob.data(), &pixel_shaders[i].d3d_shader);
  }
  // The opaque shadow casters' program comes with the device, before any
  // kind's init.
  shadow_opaque_ps_create();
}

void ngliReleaseBuiltinShaders() {
  shadow_opaque_ps_release();
  for (nglVertexFormat& format : formats) {
    if (format.declaration != nullptr) format.declaration->Release();
    // Nulling marks the entry as missing, so the next creation makes it anew and a repeated
    // release skips it.
    format.declaration = nullptr;
  }
  for (nglVertexShaderObject& shader : vertex_shaders) {
    if (shader.d3d_shader != nullptr) shader.d3d_shader->Release();
    shader.d3d_shader = nullptr;
  }
  for (nglPixelShaderObject& shader : pixel_shaders) {
    if (shader.d3d_shader != nullptr) shader.d3d_shader->Release();
    shader.d3d_shader = nullptr;
  }
}
