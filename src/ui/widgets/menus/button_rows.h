#pragma once
// The centred rows of the on-screen button glyphs that share a line. The
// face button system keeps each glyph's requested position apart from the
// displayed one (its widget's position) and re-spreads the rows from the
// requested positions every frame, so the displayed ones never drift.

#include <cstddef>

class IGO3DWidget;

struct igo_row_glyph {
  IGO3DWidget* widget;
  float requested_x, requested_y;
  bool showing;  // shown, or inside its timed display
};

// Glyph spacing at scale 1: the rows' half step.
inline constexpr float igo_button_row_half_step = 30.0f;

// Gathers the showing glyphs into rows by exactly equal requested y, in
// list order, and places each row's glyphs 60 x scale apart, centred on the
// requested x; reference_scale (the system's reference widget) scales the
// row's start. Glyphs that are not showing are left where they are.
// The face button system runs it over its glyphs, under its lock, after its
// frame update has updated and pruned them.
void igo_arrange_button_rows(const igo_row_glyph* glyphs, size_t count, float reference_scale);
