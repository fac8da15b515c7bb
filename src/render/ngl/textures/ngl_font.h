#pragma once
// The font resource ("FONT", version 1), loaded in place from pack data: a
// glyph sheet texture, the quad settings its glyphs are drawn with, and per
// glyph its metrics and its rectangle on the sheet. The load turns the
// rectangles from texels into texture coordinates; the text drawing reads
// the rest as it lies.

#include <cstdint>

#include "core/strings/named_hash.h"

struct nglTexture;

// One glyph's metrics, in pixels of the sheet at scale 1.
struct nglGlyph {
  int32_t unused[2];
  int32_t width;
  int32_t height;
  int32_t x_offset;
  int32_t y_offset;
  int32_t advance;  // the pen moves (advance - 1) × sx + 1
};
static_assert(sizeof(nglGlyph) == 28);

// Where a glyph lies on the sheet: texels in the data, 0..1 once loaded.
struct nglGlyphRect {
  float u0, v0, u1, v1;
};
static_assert(sizeof(nglGlyphRect) == 16);

struct nglFont {
  named_hash name;          // 0: text pointer, 4: hash (the registry key)
  nglTexture* texture;      // 8: the glyph sheet; none draws and measures nothing
  int32_t line_height;      // 12: pixels per line at scale 1
  uint32_t map_flags;       // 16: set by the load (linear, wrap)
  int32_t first_char;       // 20: the code of glyph 0
  uint32_t blend_flags;     // 24: set by the load
  uint32_t blend_mode;      // 28: set by the load
  nglGlyph* metrics;        // 32: glyph_count records
  uint32_t reserved[3];     // 36
  uint32_t glyph_count;     // 48
  nglGlyphRect* glyphs;     // 52: glyph_count rectangles
};
static_assert(sizeof(nglFont) == 56);
static_assert(__builtin_offsetof(nglFont, texture) == 8);
static_assert(__builtin_offsetof(nglFont, map_flags) == 16);
static_assert(__builtin_offsetof(nglFont, blend_flags) == 24);
static_assert(__builtin_offsetof(nglFont, blend_mode) == 28);
static_assert(__builtin_offsetof(nglFont, glyph_count) == 48);
static_assert(__builtin_offsetof(nglFont, glyphs) == 52);

// The "FONT" resource type (version 1). The load sets the quad settings
// (map flags 1, blend flags 0x6c10000, blend mode 5) and turns the
// rectangles into texture coordinates of the sheet; a font without a sheet
// or without glyphs loads as it is and draws nothing. Metrics and
// rectangles must lie inside the font's record, the sheet in its package or
// among the loaded textures; else the font keeps no glyphs (or no sheet).
struct apk_directory;
struct apk_entry;
void ngl_font_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
void ngl_font_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
// Registers the type's handlers with the merged-package loader (the
// renderer's start-up list runs it; the font registry is made on first use).
void ngl_register_font_resource_type();
