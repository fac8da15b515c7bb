/*
 * Checks that a started renderer offers its compiled-in resources: the default texture, the system
 * font with its sheet, and the three 1 x 1 textures. Each is looked up by the hash of its name and
 * compared with the pointer the renderer holds, and the checker and the font sheet are also read
 * back from the device texel by texel. The last test shuts the renderer down and starts it again,
 * to show that nothing survives and that everything can be loaded a second time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_registry.h"

namespace {

using builtin_resources = ngl_resource_test;

// Texels are stored row by row. The checked at() turns a wrong coordinate into a failed test
// instead of a read past the end.
uint32_t pixel(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  return pixels.at(static_cast<size_t>(y) * width + x);
}

TEST_F(builtin_resources, TheDefaultTextureIsAVisibleChecker) {
  nglTexture* t = ngl_default_texture;
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name.c_str(), "ngl_default");
  EXPECT_EQ(nglGetTexture(compute_string_hash("ngl_default")), t);
  // A texture lookup that misses answers the default texture, as long as one is loaded.
  EXPECT_EQ(nglGetTexture(compute_string_hash("no texture has this name")), t);
  ASSERT_NE(t->d3d_texture, nullptr);
  EXPECT_EQ(t->width, 64u);
  EXPECT_EQ(t->height, 64u);
  const std::vector<uint32_t> pixels = d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(t->d3d_texture), 0);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  // The samples fit squares of 8 texels, magenta where x / 8 + y / 8 is even: (7, 7) gives 0 and
  // (8, 8) gives 2, both magenta, while (8, 0) gives 1 and (63, 0) gives 7, both black.
  EXPECT_EQ(pixel(pixels, 64, 0, 0), 0xFFFF00FFu);
  EXPECT_EQ(pixel(pixels, 64, 7, 7), 0xFFFF00FFu);
  EXPECT_EQ(pixel(pixels, 64, 8, 0), 0xFF000000u);
  EXPECT_EQ(pixel(pixels, 64, 8, 8), 0xFFFF00FFu);
  EXPECT_EQ(pixel(pixels, 64, 63, 0), 0xFF000000u);
}

TEST_F(builtin_resources, TheSystemFontHasEveryPrintableCharacter) {
  nglFont* font = ngl_system_font;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(nglGetFont(compute_string_hash("ngl_sysfont")), font);
  // 95 glyphs from code 32 reach code 126, and a character's index is its code minus 32.
  EXPECT_EQ(font->first_char, 32);
  ASSERT_EQ(font->glyph_count, 95u);
  EXPECT_GT(font->line_height, 0);
  nglTexture* sheet = font->texture;
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet, nglGetTexture(compute_string_hash("ngl_sysfont_sheet")));
  EXPECT_EQ(font->map_flags, 1u);
  EXPECT_EQ(font->blend_flags, 0x6c10000u);
  EXPECT_EQ(font->blend_mode, 5u);
  // 'A' (glyph 33): column 1, row 2 of 8 x 8 cells on the 128 x 64 sheet.
  const nglGlyphRect& a = font->glyphs['A' - 32];
  // u is divided by the sheet's width and v by its height, so the same 8-texel cell spans 1/16
  // across but 1/8 down.
  EXPECT_FLOAT_EQ(a.u0, 8.0f / 128);
  EXPECT_FLOAT_EQ(a.v0, 16.0f / 64);
  EXPECT_FLOAT_EQ(a.u1, 16.0f / 128);
  EXPECT_FLOAT_EQ(a.v1, 24.0f / 64);
  EXPECT_GT(font->metrics['A' - 32].advance, 1);
  // Its top row lights three pixels in the cell's middle; the space none.
  const std::vector<uint32_t> pixels =
      d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(sheet->d3d_texture), 0);
  ASSERT_EQ(pixels.size(), 128u * 64u);
  // Lit and clear texels are both white and differ only in alpha.
  const uint32_t lit = 0xFFFFFFFFu, clear = 0x00FFFFFFu;
  const uint32_t row_a[8] = {clear, clear, lit, lit, lit, clear, clear, clear};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(pixels, 128, 8 + x, 16), row_a[x]) << x;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(pixels, 128, x, y), clear) << x << " " << y;
  // Every glyph but the space lights something.
  for (uint32_t g = 1; g < 95; ++g) {
    // Glyph g sits at column g % 16 and row g / 16. The last, 94, is at column 14, row 5, so its
    // texels start at (112, 40), inside the 128 x 64 sheet.
    bool any = false;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) any |= pixel(pixels, 128, (g % 16) * 8 + x, (g / 16) * 8 + y) == lit;
    EXPECT_TRUE(any) << "glyph " << g;
  }
}

TEST_F(builtin_resources, TheOneByOneTexturesAreTextureResources) {
  // The order must match the indices of ngl_builtin_texture.
  const char* names[] = {"nglwhite", "nglblack", "nglinvisible"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(ngl_builtin_texture(i), nullptr);
    // Since a miss would answer the default texture, equality here proves that the texture was
    // registered under its own name.
    EXPECT_EQ(nglGetTexture(compute_string_hash(names[i])), ngl_builtin_texture(i)) << names[i];
  }
}

// The shut-down takes everything the start-up made: the package's device
// objects, the lookups, the resource types; a second start-up makes them
// again.
TEST_F(builtin_resources, GoneAfterShutDownAndBackAfterTheNextStartUp) {
  nglShutdown();
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  EXPECT_EQ(ngl_default_texture, nullptr);
  EXPECT_EQ(ngl_system_font, nullptr);
  // With the default texture gone, a miss has nothing to fall back on and answers null.
  EXPECT_EQ(nglGetTexture(compute_string_hash("ngl_default")), nullptr);
  EXPECT_EQ(nglGetFont(compute_string_hash("ngl_sysfont")), nullptr);
  EXPECT_EQ(apk_find_block_handler(apk_tag("TEX"), 3), nullptr);
  EXPECT_EQ(apk_find_block_handler(apk_tag("FONT"), 1), nullptr);
  EXPECT_EQ(apk_find_block_handler(apk_tag("MAT"), 2), nullptr);
  EXPECT_EQ(apk_resolve_reference(nullptr, apk_tag("TEX")), nullptr);
  // The unload set the package pointer to null, which is what lets nglLoadBuiltinResources copy
  // the compiled-in image into a new block and open it again.
  ASSERT_TRUE(nglSetWindowAndInit(window));
  ASSERT_NE(ngl_default_texture, nullptr);
  EXPECT_NE(ngl_default_texture->d3d_texture, nullptr);
  EXPECT_EQ(nglGetFont(compute_string_hash("ngl_sysfont")), ngl_system_font);
  EXPECT_NE(ngl_system_font, nullptr);
}

}  // namespace
