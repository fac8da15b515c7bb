/*
 * Turns a caller's quad description into a node of the current scene, then draws that node as a
 * strip of two triangles. The setters change only the description, and nglListAddQuad copies it,
 * so later edits do not reach the node. The blend flags choose the list and the sort key when the
 * quad is added, and the device states when it is drawn. Drawing sets states through the cache,
 * converts pixels to clip space on the CPU and passes four stack vertices to the device.
 * nglSetBlendState, ngl_scene_depth and ngl_set_user_declaration also serve the text renderer.
 */
#include "render/ngl/textures/ngl_quad.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "d3d9/d3d9.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_view.h"

namespace {

constexpr uint32_t default_map_flags = 0x31;
// nglSetBlendState splits this into destination factor 6, operation 1, both enable bits and
// reference 0.
constexpr uint32_t default_blend_flags = 0x6c10000;
constexpr uint32_t default_blend_mode = D3DBLEND_SRCALPHA;
constexpr uint32_t bind_anisotropy = 3;

// The device's vertex of untextured quads (position-colour).
struct plain_vertex {
  float x, y, z;
  color32 colour;
};
// The size is also the stride given to DrawPrimitiveUP, so padding or a new field would need a
// matching declaration.
static_assert(sizeof(plain_vertex) == 16);

// The blend factors that read the blend-factor colour (and its inverse).
constexpr uint32_t blend_factor = 14, inverse_blend_factor = 15;
bool uses_blend_factor(uint32_t factor) { return factor == blend_factor || factor == inverse_blend_factor; }

}  // namespace

void nglInitQuad(nglQuad* quad) {
  // Positions, z, texture and shader get their defaults from this clear alone; nothing below sets
  // them.
  std::memset(quad, 0, sizeof *quad);
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    quad->verts[i].u = uv[i][0];
    quad->verts[i].v = uv[i][1];
    quad->verts[i].colour = ngl_color32(0xFFFFFFFFu);
  }
  quad->map_flags = default_map_flags;
  quad->blend_flags = default_blend_flags;
  quad->blend_mode = default_blend_mode;
}

void nglSetQuadRect(nglQuad* quad, float x0, float y0, float x1, float y1) {
  // Bit 0 of the index picks the x and bit 1 the y, so for (10, 20, 30, 40) vertex 1 is (30, 20).
  // The strip's triangles share the edge between vertices 1 and 2.
  const float xy[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    quad->verts[i].x = xy[i][0];
    quad->verts[i].y = xy[i][1];
  }
}

void nglSetQuadUV(nglQuad* quad, float left, float top, float right, float bottom) {
  const float uv[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (int i = 0; i < 4; ++i) {
    quad->verts[i].u = uv[i][0];
    quad->verts[i].v = uv[i][1];
  }
}

void nglSetQuadColor(nglQuad* quad, color32 colour) {
  for (nglQuadVertex& v : quad->verts) v.colour = colour;
}

void nglSetQuadVertexColor(nglQuad* quad, int index, color32 colour) {
  // An index outside 0 to 3 is ignored.
  if (index >= 0 && index < 4) quad->verts[index].colour = colour;
}

void nglSetQuadZ(nglQuad* quad, float z) { quad->z = z; }
void nglSetQuadMapFlags(nglQuad* quad, uint32_t flags) { quad->map_flags = flags; }
void nglSetQuadBlend(nglQuad* quad, uint32_t blend_flags, uint32_t blend_mode) {
  quad->blend_flags = blend_flags;
  quad->blend_mode = blend_mode;
}
void nglSetQuadTexture(nglQuad* quad, nglTexture* texture) { quad->texture = texture; }
void nglSetQuadPixelShader(nglQuad* quad, const nglPixelShaderObject* shader) { quad->pixel_shader = shader; }

// With no scene or a null node nothing is linked, and the caller gets no sign of it.
void ngl_push_transparent(nglRenderNode* node) {
  nglScene* scene = ngl_scene_for_add("ngl_push_transparent");
  if (scene != nullptr && node != nullptr) ngl_node_list_push(scene->transparent, node);
}

nglQuadNode* nglListAddQuad(const nglQuad* quad) {
  if (quad == nullptr) return nullptr;
  nglScene* scene = ngl_scene_for_add("nglListAddQuad");
  if (scene == nullptr) return nullptr;
  ngl_scene_refresh(scene);
  void* at = render_list_alloc(sizeof(nglQuadNode), 16);
  // A failed allocation returns before either list is touched.
  if (at == nullptr) return nullptr;
  auto* node = new (at) nglQuadNode;
  node->pad = 0;
  node->quad = *quad;
  // The flag alone decides: a quad with the bit set sorts by z even if its texture is opaque.
  if ((quad->blend_flags & ngl_blend_enable) != 0) {
    node->key = ngl_float_key(quad->z);
    ngl_node_list_push(scene->transparent, node);
  } else {
    // Pointers are 4 bytes here, as the asserted 104-byte nglQuad requires, so the key holds the
    // whole address.
    node->key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(quad->texture));
    ngl_node_list_push(scene->opaque, node);
  }
  return node;
}

// States that a disabled feature would use keep their previous values. Blending and alpha test are
// switched independently.
void nglSetBlendState(uint32_t blend_flags, uint32_t blend_mode) {
  namespace s = ngl_cached_state;
  if ((blend_flags & ngl_blend_enable) != 0) {
    const uint32_t dest = blend_flags >> 24;
    nglSetRenderStateCached(s::alpha_blend_enable, 1);
    // The mask drops bits 22 and 23, the two enable bits, from the operation.
    nglSetRenderStateCached(s::blend_op, (blend_flags >> 16) & 0x3F);
    nglSetRenderStateCached(s::source_blend, blend_mode);
    nglSetRenderStateCached(s::dest_blend, dest);
    // The low byte fills all four channels, so 0x40 becomes 0x40404040. The alpha test reads the
    // same byte, so a quad using both shares one value.
    if (uses_blend_factor(blend_mode) || uses_blend_factor(dest))
      nglSetRenderStateCached(s::blend_factor, (blend_flags & 0xFF) * 0x01010101u);
  } else {
    nglSetRenderStateCached(s::alpha_blend_enable, 0);
  }
  if ((blend_flags & ngl_blend_alpha_test) != 0)
    set_alpha_test_state(D3DCMP_GREATER, blend_flags & 0xFF);
  else
    nglSetRenderStateCached(s::alpha_test_enable, 0);
}

float ngl_scene_depth(const nglScene* scene, float z) {
  // A NaN z passes both comparisons unchanged and comes out as 0 at the negated test below.
  if (z < scene->near_plane) z = scene->near_plane;
  if (z > scene->far_plane) z = scene->far_plane;
  const matrix4x4& p = scene->projection;
  // Depth is clip z over clip w. With near 1, far 101 and a matrix of 1.01, -1.01, 1 and 0 in the
  // order used here, z 2 gives 1.01 / 2 = 0.505.
  const float depth = (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3] + p.m[3][3]);
  // A degenerate projection (near 0 with z 0) gives no number: the near end.
  if (!(depth > 0.0f)) return 0.0f;
  return depth < 1.0f ? depth : 1.0f;
}

void ngl_set_user_declaration(int builtin_format) {
  const nglVertexFormat* format = ngl_builtin_format(builtin_format);
  nglDevice->SetVertexDeclaration(format != nullptr ? format->declaration : nullptr);
  nglStateCache.streams[0] = ngl_stream_binding{nullptr, 0};
  // The call above went past the cache, so the old entry no longer describes the device.
  nglStateCache.declaration = 0;
}

void nglQuadNode::render() {
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr || nglDevice == nullptr) return;
  // A rectangle given with swapped edges winds the other way and would vanish under culling.
  nglSetCullMode(D3DCULL_NONE);
  nglSetBlendState(quad.blend_flags, quad.blend_mode);
  nglSetFillMode(D3DFILL_SOLID);
  nglSetRenderStateCached(D3DRS_FOGENABLE, 0);

  const bool textured = quad.texture != nullptr;
  if (textured) {
    ngl_texture_animation_frame = static_cast<uint32_t>(scene->scene_frame);
    nglBindTexture(0, quad.texture, quad.map_flags, bind_anisotropy);
    nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_position_colour_uv));
    nglSetPixelShader(quad.pixel_shader != nullptr ? quad.pixel_shader
                                                   : ngl_builtin_pixel_shader(ngl_ps_colour_texture));
  } else {
    // The quad's own pixel shader is used only with a texture; here it is ignored.
    nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_position_colour));
    nglSetPixelShader(ngl_builtin_pixel_shader(ngl_ps_colour));
  }

  // The screen transform is the pixel matrix's scale and offset: pixels
  // (y down) straight to clip space.
  const float depth = ngl_scene_depth(scene, quad.z);
  const matrix4x4& m = scene->pixel_matrix;
  // On the virtual screen these are 1/320, -1/240, -1 and 1, so pixel (160, 120) lands at (-0.5,
  // 0.5).
  const float sx = m.m[0][0], sy = m.m[1][1], ox = m.m[3][0], oy = m.m[3][1];
  if (textured) {
    ngl_pcuv_vertex v[4];
    for (int i = 0; i < 4; ++i) {
      const nglQuadVertex& q = quad.verts[i];
      v[i] = {q.x * sx + ox, q.y * sy + oy, depth, q.colour, q.u, q.v};
    }
    ngl_set_user_declaration(ngl_format_position_colour_uv);
    // The device reads the vertices during the call, so a stack array is enough.
    nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  } else {
    plain_vertex v[4];
    for (int i = 0; i < 4; ++i) {
      const nglQuadVertex& q = quad.verts[i];
      v[i] = {q.x * sx + ox, q.y * sy + oy, depth, q.colour};
    }
    ngl_set_user_declaration(ngl_format_position_colour);
    nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  }
}

int nglQuadNode::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // snprintf returns the untruncated length, 4. With size 3 the buffer holds "Qu" and the result
  // becomes 2.
  int n = std::snprintf(buffer, static_cast<size_t>(size), "Quad");
  return n < size ? n : size - 1;
}

float nglGetFramePeriod() { return nglVideoMode.fifty_hertz != 0 ? 20.0f : 16.666666f; }
