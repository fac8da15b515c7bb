/*
 * Builds small merged packages in memory, opens them through the fixture's loader and checks the
 * font records that ngl_font_load leaves in place. The helpers describe a sheet and a two-glyph
 * font; the package writers turn them into sections, blocks and fix-ups, and find() fetches the
 * loaded record by name hash. Some tests damage the written bytes or lay the record out by hand,
 * so the expected values also pin field offsets. A font that refers to a sheet in another package
 * needs that package opened first.
 */
#include "render/ngl/textures/ngl_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_font_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using font_load = ngl_resource_test;

ngl_texture_desc sheet(const std::string& name, uint32_t width, uint32_t height) {
  ngl_texture_desc s;
  s.name = name;
  s.width = width;
  s.height = height;
  return s;
}

// Glyph a has its own left, top, right and bottom, so a swapped edge shows. Glyph b ends at texel
// (64, 32), the far corner of a 64 × 32 sheet, where its coordinates must come out as exactly 1.
ngl_font_desc font(const std::string& name, const std::string& sheet_name) {
  ngl_font_desc f;
  f.name = name;
  f.sheet = sheet_name;
  f.line_height = 12;
  f.first_char = 40;
  ngl_glyph_desc a;
  a.width = 6;
  a.height = 9;
  a.x_offset = 1;
  a.y_offset = -2;
  a.advance = 7;
  a.left = 8;
  a.top = 16;
  a.right = 14;
  a.bottom = 25;
  ngl_glyph_desc b = a;
  b.left = 32;
  b.right = 64;
  b.top = 0;
  b.bottom = 32;
  f.glyphs = {a, b};
  return f;
}

nglFont* find(const char* name) { return nglGetFont(compute_string_hash(name)); }

TEST_F(font_load, AFontTakesItsQuadSettingsAndTextureCoordinates) {
  apk_writer w;
  // The sheet is wider than tall, so dividing by the wrong side would show: u0 is 8 / 64 = 0.125
  // and v0 is 16 / 32 = 0.5.
  const ngl_package_offsets textures = add_ngl_textures(w, {sheet("glyphs", 64, 32)});
  add_ngl_fonts(w, {font("a_font", "glyphs")}, textures);
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  nglFont* f = find("a_font");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name.c_str(), "a_font");
  EXPECT_EQ(f->texture, nglGetTexture(compute_string_hash("glyphs")));
  // Two lookups that both fell back to the default texture would still compare equal, so that case
  // is ruled out on its own.
  EXPECT_NE(f->texture, ngl_default_texture);
  EXPECT_EQ(f->map_flags, 1u);
  EXPECT_EQ(f->blend_flags, 0x6c10000u);
  EXPECT_EQ(f->blend_mode, 5u);
  EXPECT_EQ(f->line_height, 12);
  EXPECT_EQ(f->first_char, 40);
  ASSERT_EQ(f->glyph_count, 2u);
  EXPECT_EQ(f->metrics[0].width, 6);
  EXPECT_EQ(f->metrics[0].y_offset, -2);
  EXPECT_EQ(f->metrics[1].advance, 7);
  EXPECT_FLOAT_EQ(f->glyphs[0].u0, 8.0f / 64);
  EXPECT_FLOAT_EQ(f->glyphs[0].v0, 16.0f / 32);
  EXPECT_FLOAT_EQ(f->glyphs[0].u1, 14.0f / 64);
  EXPECT_FLOAT_EQ(f->glyphs[0].v1, 25.0f / 32);
  EXPECT_FLOAT_EQ(f->glyphs[1].u1, 1.0f);
  EXPECT_FLOAT_EQ(f->glyphs[1].v1, 1.0f);
  close(dir);
  // The unload must take the font out of the registry, or the lookup would return a record of the
  // closed package.
  EXPECT_EQ(find("a_font"), nullptr);
}

// A sheet of another package comes by reference, resolved when the package
// opens.
TEST_F(font_load, ASheetByReference) {
  apk_writer first;
  add_ngl_textures(first, {sheet("shared_glyphs", 16, 128)});
  ASSERT_NE(open(first.build()), nullptr);
  apk_writer w;
  ngl_font_desc f = font("referring", "shared_glyphs");
  f.sheet_in_package = false;
  add_ngl_fonts(w, {f}, {});
  ASSERT_NE(open(w.build()), nullptr);
  nglFont* loaded = find("referring");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->texture, nglGetTexture(compute_string_hash("shared_glyphs")));
  EXPECT_FLOAT_EQ(loaded->glyphs[0].u0, 8.0f / 16);
  EXPECT_FLOAT_EQ(loaded->glyphs[0].v0, 16.0f / 128);
}

// Without a sheet or without glyphs a font loads as it is (and draws
// nothing); a damaged one keeps what is safe to read.
TEST_F(font_load, FontsWithoutSheetOrGlyphsAndDamagedOnes) {
  // One case: contents edits the description before it is written, writer edits the finished
  // package. sheet and glyphs are what the loaded font must keep; a null message means the load
  // must print nothing.
  struct kase {
    const char* what;
    void (*contents)(ngl_font_desc&);
    void (*writer)(apk_writer&);
    bool sheet;
    uint32_t glyphs;
    const char* message;
  } cases[] = {
      {"no sheet", [](ngl_font_desc& f) { f.sheet.clear(); }, nullptr, false, 2, nullptr},
      {"no glyphs", [](ngl_font_desc& f) { f.glyphs.clear(); }, nullptr, true, 0, nullptr},
      {"rectangles not fixed up", nullptr, [](apk_writer& w) { w.fixups.erase(w.fixups.begin() + 1); }, true, 0,
       "its 2 glyphs lie outside its record"},
      {"metrics not fixed up", nullptr, [](apk_writer& w) { w.fixups.erase(w.fixups.begin()); }, true, 0,
       "its 2 glyphs lie outside its record"},
      {"more glyphs than the record holds", nullptr, [](apk_writer& w) { w.sections[0].data[48] = 200; }, true, 0,
       "its 200 glyphs lie outside its record"},
      {"a sheet word never resolved", nullptr,
       [](apk_writer& w) {
         // With the references gone, nothing overwrites the texture word at byte 8. The two bytes
         // make it a non-null pointer to no loaded texture, so the load clears it but keeps both
         // glyphs.
         w.references.clear();
         w.sections[0].data[8] = 0x34;
         w.sections[0].data[9] = 0x12;
       },
       false, 2, "its glyph sheet is not a texture"},
  };
  apk_writer sheets;
  add_ngl_textures(sheets, {sheet("sheet", 64, 32)});
  ASSERT_NE(open(sheets.build()), nullptr);
  for (const kase& c : cases) {
    // The font alone in its package's image data (its fields at known
    // offsets), its sheet a reference to the package opened first.
    ngl_font_desc f = font("damaged", "sheet");
    f.sheet_in_package = false;
    if (c.contents != nullptr) c.contents(f);
    apk_writer w;
    add_ngl_fonts(w, {f}, {});
    if (c.writer != nullptr) c.writer(w);
    // The capture starts before the package opens, since the load prints its messages during open,
    // and each case gets a fresh one.
    debug_capture capture;
    apk_directory* dir = open(w.build());
    ASSERT_NE(dir, nullptr) << c.what;
    nglFont* loaded = find("damaged");
    ASSERT_NE(loaded, nullptr) << c.what;
    EXPECT_EQ(loaded->texture != nullptr, c.sheet) << c.what;
    EXPECT_EQ(loaded->glyph_count, c.glyphs) << c.what;
    if (c.glyphs == 0) {
      EXPECT_EQ(loaded->glyphs, nullptr) << c.what;
    }
    if (c.message != nullptr) {
      EXPECT_TRUE(capture.contains(c.message)) << c.what << ": " << capture.text();
    }
    if (c.message == nullptr) {
      EXPECT_EQ(capture.count(), 0u) << c.what << ": " << capture.text();
    }
    // Rectangles are left in texels without a sheet.
    if (!c.sheet && c.glyphs != 0) {
      EXPECT_FLOAT_EQ(loaded->glyphs[0].u1, 14.0f) << c.what;
    }
    // Each case reuses the name "damaged", so its package has to be closed before the next one
    // opens.
    close(dir);
    EXPECT_EQ(find("damaged"), nullptr) << c.what;
  }
}

TEST_F(font_load, ATruncatedRecordIsNotLoaded) {
  apk_writer w;
  const ngl_package_sections s = ngl_package_add_sections(w);
  // 52 bytes is one word short of the 56-byte nglFont, so the load finds no record and registers
  // nothing.
  w.sections[s.img].data.assign(52, 0);
  std::vector<uint32_t> words(2, apk_writer::slot_word(255));
  words[s.img] = apk_writer::slot_word(0, 16);
  auto& block = w.add_block("FONT", 1, 1, words);
  w.add_entry(block, "short_font", {52});
  debug_capture capture;
  ASSERT_NE(open(w.build()), nullptr);
  EXPECT_TRUE(capture.contains("NGL: font short_font: its record is missing or truncated")) << capture.text();
  EXPECT_EQ(find("short_font"), nullptr);
}

// The record laid out by hand, the pointers as package fix-ups.
TEST_F(font_load, AHandLaidRecordLoadsFromItsOffsets) {
  byte_writer r;
  r.u32(0);                                  // 0 name text
  r.u32(compute_string_hash("hand_font"));   // 4 name hash
  r.u32(0);                                  // 8 sheet: none
  r.i32(11);                                 // 12 line height
  // The three quad settings start with all bits set, so the checks below pass only if the load
  // overwrites them.
  r.u32(0xFFFFFFFF);                         // 16 map flags: set by the load
  r.i32(65);                                 // 20 first character
  r.u32(0xFFFFFFFF);                         // 24 blend flags
  r.u32(0xFFFFFFFF);                         // 28 blend mode
  r.u32(0);                                  // 32 metrics (fixed up to 56)
  r.zeros(12);                               // 36
  r.u32(1);                                  // 48 glyph count
  r.u32(0);                                  // 52 rectangles (fixed up to 84)
  // Seven integers make one 28-byte nglGlyph, from 56 to 84; the four floats of its rectangle then
  // end the record at 100.
  for (int32_t v : {0, 0, 5, 8, 0, 1, 6}) r.i32(v);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) r.f32(v);
  ASSERT_EQ(r.size(), 100u);
  apk_writer w;
  const uint32_t img = w.add_section("IMG", r.bytes);
  auto& block = w.add_block("FONT", 1, 1, {apk_writer::slot_word(0, 16)});
  w.add_entry(block, "hand_font", {100});
  // Fix-ups count in 4-byte words: word 8 is the metrics pointer at byte 32, word 13 the rectangle
  // pointer at byte 52.
  w.add_fixup(img, 8, img, 56 / 4);
  w.add_fixup(img, 13, img, 84 / 4);
  ASSERT_NE(open(w.build()), nullptr);
  nglFont* f = find("hand_font");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->texture, nullptr);
  EXPECT_EQ(f->line_height, 11);
  EXPECT_EQ(f->first_char, 65);
  EXPECT_EQ(f->map_flags, 1u);
  EXPECT_EQ(f->blend_flags, 0x6c10000u);
  EXPECT_EQ(f->blend_mode, 5u);
  ASSERT_EQ(f->glyph_count, 1u);
  EXPECT_EQ(f->metrics[0].width, 5);
  EXPECT_EQ(f->metrics[0].height, 8);
  EXPECT_EQ(f->metrics[0].y_offset, 1);
  EXPECT_EQ(f->metrics[0].advance, 6);
  // There is no sheet to divide by, so the rectangle keeps its texel values.
  EXPECT_FLOAT_EQ(f->glyphs[0].u0, 1.0f);
  EXPECT_FLOAT_EQ(f->glyphs[0].v1, 4.0f);
}

}  // namespace
