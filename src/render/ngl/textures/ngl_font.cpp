// Fonts of merged packages ("FONT", version 1): the record is the font
// itself, in the entry's "IMG" data, with its metrics and glyph rectangles
// behind it and its glyph sheet fixed up to a texture record of the same
// package or resolved as a "TEX" reference.

#include "render/ngl/textures/ngl_font.h"

#include "core/debug/debug.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"

namespace {

// The quad settings every glyph is drawn with: linear filtering with wrap,
// and the blend of text.
constexpr uint32_t font_map_flags = 1;
constexpr uint32_t font_blend_flags = 0x6c10000;
constexpr uint32_t font_blend_mode = 5;

nglSkipList& font_registry() { return ngl_resource_dictionaries[ngl_registry_fonts]; }

bool lies_in(const void* p, uint64_t bytes, const uint8_t* begin, uint64_t size) {
  const auto at = reinterpret_cast<uintptr_t>(p), from = reinterpret_cast<uintptr_t>(begin);
  return at % 4 == 0 && at >= from && at - from <= size && bytes <= size - (at - from);
}

// The glyph sheet is drawn from: it must be a texture that has loaded (of
// this package, in a block before the font's, or of another one).
bool sheet_is_known(const nglTexture* texture) { return texture == nullptr || ngl_record_claimed(texture); }

}  // namespace

void ngl_font_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint32_t size = 0;
  auto* font = reinterpret_cast<nglFont*>(ngl_entry_record(dir, entry, sections, sizeof(nglFont), &size));
  if (font == nullptr) {
    debug_printf("NGL: font %s: its record is missing or truncated; not loaded.\n",
                 ngl_entry_name(entry));
    return;
  }
  if (!ngl_claim_record(font, sizeof(nglFont))) {
    debug_printf("NGL: font %s: its record overlaps another; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  font->name.text = entry->hash == font->name.hash.value ? const_cast<char*>(entry->name) : nullptr;
  font->map_flags = font_map_flags;
  font->blend_flags = font_blend_flags;
  font->blend_mode = font_blend_mode;
  if (!sheet_is_known(font->texture)) {
    debug_printf("NGL: font %s: its glyph sheet is not a texture; it draws nothing.\n", font->name.c_str());
    font->texture = nullptr;
  }
  // Metrics and rectangles lie behind the record, inside it.
  const auto* record = reinterpret_cast<const uint8_t*>(font);
  if (font->glyph_count != 0 &&
      (!lies_in(font->glyphs, uint64_t{font->glyph_count} * sizeof(nglGlyphRect), record, size) ||
       !lies_in(font->metrics, uint64_t{font->glyph_count} * sizeof(nglGlyph), record, size))) {
    debug_printf("NGL: font %s: its %u glyphs lie outside its record; it draws nothing.\n", font->name.c_str(),
                 font->glyph_count);
    font->glyph_count = 0;
  }
  // The load writes the rectangles too.
  if (font->glyph_count != 0 && !ngl_claim_record(font->glyphs, font->glyph_count * sizeof(nglGlyphRect))) {
    debug_printf("NGL: font %s: its glyphs overlap another record; it draws nothing.\n", font->name.c_str());
    font->glyph_count = 0;
  }
  if (font->glyph_count == 0) {
    font->glyphs = nullptr;
    font->metrics = nullptr;
  }
  // Rectangles in texels become texture coordinates on the sheet.
  nglTexture* sheet = font->texture;
  if (sheet != nullptr && sheet->width != 0 && sheet->height != 0) {
    const float width = static_cast<float>(sheet->width), height = static_cast<float>(sheet->height);
    for (uint32_t i = 0; i < font->glyph_count; ++i) {
      nglGlyphRect& r = font->glyphs[i];
      r.u0 /= width;
      r.u1 /= width;
      r.v0 /= height;
      r.v1 /= height;
    }
  }
  if (ngl_resource_registries_in_use()) font_registry().insert<ngl_resource_name_key>(font);
}

void ngl_font_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  auto* font = reinterpret_cast<nglFont*>(ngl_entry_record(dir, entry, sections, sizeof(nglFont)));
  if (font == nullptr || !ngl_release_record(font)) return;
  if (font->glyph_count != 0) ngl_release_record(font->glyphs);
  if (ngl_resource_registries_in_use()) font_registry().remove<ngl_resource_name_key>(font);
}

void ngl_register_font_resource_type() { ngl_register_resource_type("FONT", 1, ngl_font_load, ngl_font_unload); }
