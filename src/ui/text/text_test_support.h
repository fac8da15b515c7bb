#pragma once
// The fonts of the text tests, built in memory and put in place of the
// renderer's: every UI text font measures each character (font advance 5)
// as 6 at scale 1, a blank as "a" (6) and a tab as four of the font's blank
// (advance 2: 9); the button fonts measure glyphs 33 to 53 as 11.

#include <gtest/gtest.h>

#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/text/language.h"
#include "twl/twl_control.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/widget_records.h"

namespace ui_text_test {

struct memory_font {
  static constexpr int count = 128;
  nglGlyph metrics[count];
  nglGlyphRect rects[count];
  nglTexture texture{};
  nglFont font{};

  // Every glyph 4 × 8 at (0, 1) with the advance word given; the blank's
  // word is 3.
  explicit memory_font(int32_t advance_word) {
    for (int i = 0; i < count; ++i) {
      metrics[i] = nglGlyph{{0, 0}, 4, 8, 0, 1, advance_word};
      rects[i] = nglGlyphRect{0.25f, 0.5f, 0.5f, 0.75f};
    }
    metrics[' '] = nglGlyph{{0, 0}, 2, 8, 0, 0, 3};
    font.texture = &texture;
    font.line_height = 10;
    font.first_char = 0;
    font.metrics = metrics;
    font.glyph_count = count;
    font.glyphs = rects;
  }
  memory_font(const memory_font&) = delete;
  memory_font& operator=(const memory_font&) = delete;
};

class text_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    twl_control_set_language("en");
    language_index_reset();
    ui_set_aspect_factor(1.0f);
    for (int i = 0; i < ui_font_count; ++i) ui_font_override(i, i == 2 || i >= 5 ? &buttons.font : &letters.font);
  }
  void TearDown() override {
    ui_font_overrides_clear();
    twl_control_set_language("en");
    language_index_reset();
  }

  memory_font letters{6};
  memory_font buttons{11};
};

}  // namespace ui_text_test
