/*
 * Feeds requested positions to the row layout and compares where real widgets end up, first for
 * rows of several sizes and scales, then for a hidden glyph between two shown ones. Results are
 * read back from the widgets, since the glyph records hold only the requested positions.
 */
#include "ui/widgets/menus/button_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/widgets/widget.h"

namespace {

struct glyph_case {
  const char* what;
  float reference_scale;
  // x, y requested, scale, showing
  struct in {
    float x, y, scale;
    bool showing;
  };
  std::vector<in> glyphs;
  std::vector<float> shown_x;  // displayed x after the spread
};

TEST(ButtonRows, SpreadsEachLineAroundItsRequestedX) {
  // In the last case the row starts at -1 x 30 x 2 = -60; the first glyph, at scale 0.5, steps 2 x
  // 30 x 0.5 = 30, which puts the second at -30.
  const glyph_case cases[] = {
      {"three of scale 1 at one point", 1.0f, {{200, 100, 1, true}, {200, 100, 1, true}, {200, 100, 1, true}},
       {140, 200, 260}},
      {"one glyph stays put", 1.0f, {{50, 70, 1, true}}, {50}},
      {"any difference in y makes two rows", 1.0f, {{200, 100, 1, true}, {200, 100.001f, 1, true}}, {200, 200}},
      {"rows interleaved in the list", 1.0f,
       {{300, 10, 1, true}, {100, 20, 1, true}, {300, 10, 1, true}, {100, 20, 1, true}}, {270, 70, 330, 130}},
      {"the reference scales the start, each glyph its own step", 2.0f, {{0, 0, 0.5f, true}, {0, 0, 1, true}},
       {-60, -30}},
  };
  for (const glyph_case& c : cases) {
    std::vector<std::unique_ptr<IGO3DWidget>> widgets;
    std::vector<igo_row_glyph> glyphs;
    for (const auto& g : c.glyphs) {
      // Each widget has its own allocation, so the bare pointers in the glyph records stay valid
      // while this vector grows.
      widgets.push_back(std::make_unique<IGO3DWidget>(0));
      widgets.back()->SetScale(g.scale);
      glyphs.push_back({widgets.back().get(), g.x, g.y, g.showing});
    }
    igo_arrange_button_rows(glyphs.data(), glyphs.size(), c.reference_scale);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      EXPECT_FLOAT_EQ(widgets[i]->GetX(), c.shown_x[i]) << c.what << ", glyph " << i;
      EXPECT_FLOAT_EQ(widgets[i]->GetY(), c.glyphs[i].y) << c.what << ", glyph " << i;
    }
  }
}

TEST(ButtonRows, AHiddenGlyphTakesNoPlaceAndKeepsItsLastPosition) {
  IGO3DWidget a(0), hidden(0), b(0);
  hidden.SetPosition2D(5.0f, 6.0f);
  // Two glyphs count, so the row starts at 200 - 30 = 170 and the next shown one stands 60
  // further, at 230.
  const igo_row_glyph glyphs[] = {{&a, 200, 100, true}, {&hidden, 200, 100, false}, {&b, 200, 100, true}};
  igo_arrange_button_rows(glyphs, 3, 1.0f);
  EXPECT_FLOAT_EQ(a.GetX(), 170.0f);
  EXPECT_FLOAT_EQ(b.GetX(), 230.0f);
  EXPECT_FLOAT_EQ(hidden.GetX(), 5.0f);
  EXPECT_FLOAT_EQ(hidden.GetY(), 6.0f);

  // The displayed positions come from the requested ones every frame.
  igo_arrange_button_rows(glyphs, 3, 1.0f);
  // Spreading from the displayed x instead would have moved it on to 140.
  EXPECT_FLOAT_EQ(a.GetX(), 170.0f);
}

}  // namespace
