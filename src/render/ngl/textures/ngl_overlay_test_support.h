// For the quad, text and statistics tests: a small font built in memory,
// a renderer started on a test window, and the user-pointer draws of a
// presented frame read back as vertices.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace ngl_overlay_test {

// Glyphs for the codes 32-127 at line height 10. Most are 4 × 8 with
// advance 5 at offset (0, 0); a few differ so each rule shows:
//   ' ' (glyph 0, also every code below 32): advance 3, 2 wide
//   'a': advance 6, 5 × 7 at (1, 2)      'b': advance 8, 7 × 9 at (0, 1)
//   code 127 (the last glyph, also every code above): advance 11, 10 wide
// Glyph i lies at texel column i % 16, row i / 16 of a 16 × 8 grid, in
// texture coordinates of 1/16 × 1/8 per cell.
struct test_font {
  static constexpr int first = 32;
  static constexpr int count = 96;
  nglGlyph metrics[count];
  nglGlyphRect rects[count];
  nglTexture texture{};
  nglFont font{};

  test_font() {
    for (int i = 0; i < count; ++i) {
      metrics[i] = nglGlyph{{0, 0}, 4, 8, 0, 0, 5};
      const float u = static_cast<float>(i % 16) * 0.0625f, v = static_cast<float>(i / 16) * 0.125f;
      rects[i] = nglGlyphRect{u, v, u + 0.0625f, v + 0.125f};
    }
    metrics[0] = nglGlyph{{0, 0}, 2, 8, 0, 0, 3};
    metrics['a' - first] = nglGlyph{{0, 0}, 5, 7, 1, 2, 6};
    metrics['b' - first] = nglGlyph{{0, 0}, 7, 9, 0, 1, 8};
    metrics[count - 1] = nglGlyph{{0, 0}, 10, 8, 0, 0, 11};
    font.texture = &texture;
    font.line_height = 10;
    font.map_flags = 1;
    font.first_char = first;
    font.blend_flags = 0x6c10000;
    font.blend_mode = 5;
    font.metrics = metrics;
    font.glyph_count = count;
    font.glyphs = rects;
  }
  test_font(const test_font&) = delete;
  test_font& operator=(const test_font&) = delete;
};

// A renderer on a 64 × 48 window; the frame buffers measure in the
// 640 × 480 virtual screen. Shut down after each test.
class renderer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    d3d9_control_set_logging(true);
    d3d9_control_reset_events();
    window_ = platform::create_test_render_window(64, "overlay test");
    nglSetWindowed(true);
    nglSetVideoMode(64, 48, false);
    ASSERT_TRUE(nglSetWindowAndInit(window_));
  }
  void TearDown() override {
    nglShutdown();
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    d3d9_control_reset_events();
    user_control_reset();
  }

 private:
  HWND window_ = nullptr;
};

// The user-pointer draws of the last presented frame made with a vertex
// shader of the built-in set.
inline std::vector<d3d9_draw_snapshot> user_draws(int builtin_vertex_shader) {
  std::vector<d3d9_draw_snapshot> out;
  for (const d3d9_draw_snapshot& d : d3d9_control_last_frame().draws)
    if (d.user_pointer && d.vertex_shader_id == ngl_builtin_vertex_program(builtin_vertex_shader)) out.push_back(d);
  return out;
}

template <class Vertex>
std::vector<Vertex> vertices_of(const d3d9_draw_snapshot& draw) {
  std::vector<Vertex> out(draw.user_vertices.size() / sizeof(Vertex));
  if (!out.empty()) std::memcpy(out.data(), draw.user_vertices.data(), out.size() * sizeof(Vertex));
  return out;
}

inline uint32_t packed(color32 c) {
  uint32_t v;
  std::memcpy(&v, &c, 4);
  return v;
}

}  // namespace ngl_overlay_test
