#pragma once
// The renderer's own shaders and vertex declarations, made with the device:
// the blit, depth-copy and mip-chain paths and the quad and text shaders.
// Their byte code is our shader-model-3 frame with a native program id
// (d3d9/d3d9_shader_blob.h) that a software device may run.

#include <cstdint>

#include "d3d9/d3d9_shader_blob.h"

enum : int {
  ngl_vs_blit = 0,          // position-uv, clip-space passthrough
  ngl_vs_depth_copy,        // position-uv, texture coordinates offset by a constant
  ngl_vs_position_colour,   // untextured quads
  ngl_vs_position_colour_uv,  // textured quads
  ngl_vs_text,              // glyph quads
  ngl_vs_position_4uv,      // four-tap filters
  ngl_vs_screen_quad,       // quads placed by a screen transform
  ngl_builtin_vertex_shader_count
};

enum : int {
  ngl_ps_blit = 0,           // copy of stage 0
  ngl_ps_depth_copy,         // INTZ, DF24 and DF16 depth into R32F
  ngl_ps_depth_copy_rawz,    // RAWZ's packed depth into R32F
  ngl_ps_colour,             // vertex colour
  ngl_ps_colour_texture,     // vertex colour × stage 0
  ngl_ps_text,               // vertex colour × stage 0 alpha
  ngl_ps_texture_alpha,      // stage 0 alpha only
  ngl_ps_four_tap,           // mean of four taps of stage 0
  ngl_ps_additive,           // stage 0 × vertex colour, for additive quads
  ngl_ps_luminance,          // luminance of stage 0
  ngl_ps_solid,              // constant colour register 0
  ngl_ps_radar_blit,         // stage 0 × colour (c1), alpha ramped by the cutoff (c0)
  ngl_ps_movie_yuv,          // colour from Y (stage 0), Cr (stage 1), Cb (stage 2) by c0-c3
  ngl_builtin_pixel_shader_count
};

// Native program ids of the built-in shaders: 0x4E470000 ("NG") + 0x100 ×
// kind (1 vertex, 2 pixel) + index; the blit's pixel shader is the device's
// own full-target copy, so a software device shows what was copied.
constexpr uint32_t ngl_builtin_program_base = 0x4E470000u;
constexpr uint32_t ngl_builtin_vertex_program(int index) {
  return ngl_builtin_program_base + 0x100u + static_cast<uint32_t>(index);
}
constexpr uint32_t ngl_builtin_pixel_program(int index) {
  return index == ngl_ps_blit ? d3d9_blob::native_copy_program
                              : ngl_builtin_program_base + 0x200u + static_cast<uint32_t>(index);
}

// The movie shader's colour rows (c0-c3): each output channel is
// row . (Y, Cr, Cb, 1) over the planes' unit values, the studio-swing
// (16-235 luma, 16-240 chroma) conversion of standard-definition video, so
// Y 16 is black and Y 235 white with neutral chroma at 128.
extern const float ngl_movie_yuv_rows[4][4];

// Made by the device creation; released with the device.
void ngliCreateBuiltinShaders();
void ngliReleaseBuiltinShaders();
