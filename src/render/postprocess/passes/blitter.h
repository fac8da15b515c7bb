#pragma once
// The one screen-covering triangle every post-process pass draws, with its
// vertex shader and the generic pixel shaders. A rectangle in normalised
// viewport coordinates (0 to 1, y down) becomes vertex-shader constants, a
// viewport and a scissor rectangle; per-stage scales and offsets move each
// texture stage's coordinates (blurs sample neighbouring texels).
//
// Counted: the chain holds one reference and every Filter one more; the
// last release deletes it.

#include <cstdint>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_state_cache.h"

struct texture_desc;

class Blitter {
 public:
  static constexpr uint32_t stage_count = 16;

  Blitter();
  virtual ~Blitter();
  Blitter(const Blitter&) = delete;
  Blitter& operator=(const Blitter&) = delete;

  void add_ref() { ++ref_count; }
  // Deletes the blitter when the count reaches 0.
  void release();

  // Creates the declaration, looks up the five shaders by name hash (a
  // missing one stays null) and creates and fills the triangle. False when
  // the vertex buffer cannot be made or locked.
  bool init();

  // (x, y, w, h): the rectangle in normalised viewport coordinates; (u, v,
  // uw, vh): the source rectangle in texture coordinates; depth goes to the
  // vertex shader. Nothing when the rectangle misses the unit square.
  void draw(float x, float y, float w, float h, float u, float v, float uw, float vh, float depth);
  void draw_full() { draw(0, 0, 1, 1, 0, 0, 1, 1, 1); }
  // One texture with "blitter_texture_ps" on stage 0, unbound after.
  void draw_texture(float x, float y, float w, float h, float u, float v, float uw, float vh, float depth,
                    const texture_desc* texture);
  void draw_texture_full(const texture_desc* texture) { draw_texture(0, 0, 1, 1, 0, 0, 1, 1, 1, texture); }
  // Every stage back to scale 1 and offset 0.
  void reset_stage_transforms();
  // Copies a texture into a surface with point sampling, keeping the
  // current render target 0 and depth-stencil surface.
  void copy_texture(IDirect3DSurface9* destination, const texture_desc* source);

  uint32_t ref_count;
  nglVertexBuffer vertex_buffer;  // 48 bytes, managed pool: three vertices
  D3DVERTEXELEMENT9 elements[3];
  nglVertexFormat format;
  const nglVertexShaderObject* vertex_shader;  // "blitter_vs"
  const nglPixelShaderObject* texture_ps;      // "blitter_texture_ps"
  const nglPixelShaderObject* solid_color_ps;  // "blitter_solid_color_ps"
  const nglPixelShaderObject* depth_texture_ps;         // "blitter_depth_texture_ps"
  const nglPixelShaderObject* color_depth_texture_ps;   // "blitter_color_depth_texture_ps"
  float scale_u[stage_count];
  float scale_v[stage_count];
  float offset_u[stage_count];
  float offset_v[stage_count];
};

// The device's depth-stencil surface set to null (the passes draw without
// one).
void nglUnbindDepthStencil();

// The triangle's vertex: a 2-D position and a 2-D texture coordinate.
struct blitter_vertex {
  float x, y;
  float u, v;
};
static_assert(sizeof(blitter_vertex) == 16);
