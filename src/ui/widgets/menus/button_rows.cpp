/*
 * Lays out button glyphs in two passes: the first counts the showing glyphs on each requested
 * line, the second walks each line again and sets its glyphs side by side from a start that
 * depends on that count.
 */
#include "ui/widgets/menus/button_rows.h"

#include <vector>

#include "ui/widgets/widget.h"

namespace {

struct button_row {
  float y;
  int count;
};

}  // namespace

void igo_arrange_button_rows(const igo_row_glyph* glyphs, size_t count, float reference_scale) {
  std::vector<button_row> rows;
  for (size_t i = 0; i < count; ++i) {
    const igo_row_glyph& g = glyphs[i];
    if (g.widget == nullptr || !g.showing) continue;
    bool found = false;
    for (button_row& r : rows) {
      if (r.y == g.requested_y) {
        ++r.count;
        found = true;
        break;
      }
    }
    if (!found) rows.push_back({g.requested_y, 1});
  }
  for (const button_row& r : rows) {
    // Three glyphs at scale 1 start at -2 x 30 = -60 and step by 60: -60, 0, 60.
    float offset = -static_cast<float>(r.count - 1) * igo_button_row_half_step * reference_scale;
    for (size_t i = 0; i < count; ++i) {
      const igo_row_glyph& g = glyphs[i];
      // Must skip the same glyphs as the count above, or the row would sit off centre.
      if (g.widget == nullptr || !g.showing || g.requested_y != r.y) continue;
      // Placing a widget rebuilds its matrix: only a glyph that moved is placed.
      const float x = g.requested_x + offset;
      if (g.widget->GetX() != x || g.widget->GetY() != g.requested_y) g.widget->SetPosition2D(x, g.requested_y);
      offset += 2.0f * igo_button_row_half_step * g.widget->GetScale();
    }
  }
}
