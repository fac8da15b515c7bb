#pragma once
// Screen quads: a caller fills an nglQuad (usually on its stack) and adds it
// to the current scene; the add copies it into a node of the frame arena,
// which draws it with the built-in quad shaders and the blend it asks for.
// Quad coordinates are pixels of the scene's pixel space: the 640 × 480
// virtual screen on the frame buffers, the target's own pixels elsewhere.
// Also the renderer's blend-state setter and the small video-mode queries
// the UI lays out with.

#include <bit>
#include <cstdint>

#include "core/math/records/color32.h"
#include "render/ngl/meshes/ngl_node.h"

struct nglScene;
struct nglTexture;
struct nglPixelShaderObject;

struct nglQuadVertex {
  float x, y;  // pixels of the scene's pixel space
  float u, v;
  color32 colour;
};
static_assert(sizeof(nglQuadVertex) == 20);

// Blend flags: bits 0-7 the reference (alpha test, and each byte of the
// blend factor when a factor uses it), 16-21 the blend operation, 22 alpha
// test (greater than the reference), 23 alpha blending (the quad is
// translucent and sorts by z), 24-31 the destination blend factor.
enum : uint32_t {
  ngl_blend_alpha_test = 0x400000u,
  ngl_blend_enable = 0x800000u,
};

struct nglQuad {
  nglQuadVertex verts[4];  // strip order: top-left, top-right, bottom-left, bottom-right
  float z;                 // view depth; the sort key of a translucent quad
  uint32_t map_flags;      // as nglBindTexture takes them
  uint32_t blend_flags;
  uint32_t blend_mode;     // the source blend factor
  nglTexture* texture;     // null: untextured
  const nglPixelShaderObject* pixel_shader;  // null: the default textured quad shader
};
static_assert(sizeof(nglQuad) == 104, "the quad description is 104 bytes");
static_assert(__builtin_offsetof(nglQuad, z) == 80);
static_assert(__builtin_offsetof(nglQuad, texture) == 96);

class nglQuadNode : public nglRenderNode {
 public:
  void render() override;
  int describe(char* buffer, int size) override;  // "Quad"

  uint32_t pad;  // the copy starts 16-byte aligned
  nglQuad quad;
};
static_assert(sizeof(nglQuadNode) == 120, "the quad node is 120 bytes");
static_assert(__builtin_offsetof(nglQuadNode, quad) == 16);

// The device's vertex of textured quads and glyphs (the built-in
// position-colour-uv format).
struct ngl_pcuv_vertex {
  float x, y, z;
  color32 colour;
  float u, v;
};
static_assert(sizeof(ngl_pcuv_vertex) == 24);

// A packed colour (alpha in the top byte, then red, green, blue) as the
// vertex colour it is in memory.
inline color32 ngl_color32(uint32_t argb) { return std::bit_cast<color32>(argb); }

// White, texture coordinates (0, 0) (1, 0) (0, 1) (1, 1), positions and z 0,
// map flags 0x31 (linear, point mips, clamped), blend flags 0x6c10000 with
// blend mode 5 (alpha blended, alpha test above 0), no texture, no shader.
void nglInitQuad(nglQuad* quad);
void nglSetQuadRect(nglQuad* quad, float x0, float y0, float x1, float y1);
void nglSetQuadUV(nglQuad* quad, float left, float top, float right, float bottom);
void nglSetQuadColor(nglQuad* quad, color32 colour);
void nglSetQuadVertexColor(nglQuad* quad, int index, color32 colour);
void nglSetQuadZ(nglQuad* quad, float z);
void nglSetQuadMapFlags(nglQuad* quad, uint32_t flags);
void nglSetQuadBlend(nglQuad* quad, uint32_t blend_flags, uint32_t blend_mode);
void nglSetQuadTexture(nglQuad* quad, nglTexture* texture);
void nglSetQuadPixelShader(nglQuad* quad, const nglPixelShaderObject* shader);

// Copies the quad into the current scene: translucent quads (blend bit 23)
// into the transparent list keyed by z, the others into the opaque list
// keyed by the texture pointer, so quads of one texture draw together.
// Null when there is no current scene or the arena is full.
nglQuadNode* nglListAddQuad(const nglQuad* quad);

// Blend and alpha-test states from blend flags and a source factor, through
// the state cache.
void nglSetBlendState(uint32_t blend_flags, uint32_t blend_mode);

// A node at the head of the current scene's transparent list, its key
// already set (nodes that place themselves).
void ngl_push_transparent(nglRenderNode* node);

// A view depth as the scene's projection puts it in the depth buffer: z
// clamped to the near and far distances, the result clamped to [0, 1].
float ngl_scene_depth(const nglScene* scene, float z);

// Before drawing vertices from memory with a built-in format: the
// declaration goes to the device directly and the cache's stream-0 and
// declaration entries are cleared (such a draw leaves stream 0 unbound).
void ngl_set_user_declaration(int builtin_format);

// The 640 × 480 virtual screen of UI placement.
inline int virtual_screen_width() { return 640; }
inline int virtual_screen_height() { return 480; }
// Milliseconds of one frame at the display rate: 20 with the video mode's
// fifty-hertz flag, else 16.666666.
float nglGetFramePeriod();
