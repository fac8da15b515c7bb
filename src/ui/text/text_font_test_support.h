#pragma once
// A renderer font built in memory for the text tests, benchmarks and fuzz
// targets, put in place of the renderer's with ui_font_override: `count`
// glyphs from code `first`, each 4 × 8 at (0, 1) with the advance word
// `advance` (+ i % `spread` for glyph i when spread is above 0), and the
// blank's word `blank` when that is above 0.

#include <cstdint>

#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_texture.h"

namespace ui_text_test {

struct memory_font {
  static constexpr int capacity = 128;
  nglGlyph metrics[capacity];
  nglGlyphRect rects[capacity];
  nglTexture texture{};
  nglFont font{};

  explicit memory_font(int32_t advance, int32_t first = 0, int count = capacity, int spread = 0, int32_t blank = 3) {
    if (count > capacity) count = capacity;
    for (int i = 0; i < count; ++i) {
      metrics[i] = nglGlyph{{0, 0}, 4, 8, 0, 1, advance + (spread > 0 ? i % spread : 0)};
      rects[i] = nglGlyphRect{0.25f, 0.5f, 0.5f, 0.75f};
    }
    const int space = ' ' - first;
    if (blank > 0 && space >= 0 && space < count) metrics[space] = nglGlyph{{0, 0}, 2, 8, 0, 0, blank};
    font.texture = &texture;
    font.line_height = 10;
    font.first_char = first;
    font.metrics = metrics;
    font.glyph_count = static_cast<uint32_t>(count);
    font.glyphs = rects;
  }
  memory_font(const memory_font&) = delete;
  memory_font& operator=(const memory_font&) = delete;
};

}  // namespace ui_text_test
