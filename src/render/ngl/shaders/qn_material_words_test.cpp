/*
 * Checks that the material builders put each value at the right word, by comparing whole word
 * arrays with arrays written out by hand. Words a test does not set are expected to be zero, so a
 * stray write fails as well as a misplaced one. Floats appear as their bit patterns and pointers
 * as 32-bit addresses.
 */
#include "render/ngl/shaders/qn_material_words_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each builder against one record written out by hand from the kinds'
// layouts, so a wrong index in the shared table cannot hide behind a
// builder and a reader that both use it.

template <int N>
void expect_words(const material_words<N>& built, const uint32_t (&expected)[N]) {
  // EXPECT rather than ASSERT, so one run reports each word that differs.
  for (int i = 0; i < N; ++i) EXPECT_EQ(built.words[i], expected[i]) << "word " << i;
}

// The narrowing keeps the whole pointer only where pointers are 32 bits wide, as the material
// words need.
uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(material_words, PhatWordsSitWhereTheKindReadsThem) {
  static const int texture = 0, anim = 0;
  phat_material_words m;
  m.animation(&anim).group(3).blend_mode(1).shadow_mode(2).diffuse_texture(&texture).fresnel(0.5f, 0.25f);
  // Twelve different values, so swapped channels show: channel 0 holds 1 at word 16, channel 11
  // holds 12 at word 27.
  for (int i = 0; i < 12; ++i) m.channel(i, static_cast<float>(i + 1));
  m.uv_scale(1.0f, 2.0f).uv_offset(0.5f, 0.25f).uv_speed(4.0f, 0.5f).uv_frames(4.0f, 0.0f);
  const uint32_t expected[40] = {
      0, 0, 0, 0, 0, address(&anim), 3, 0, 1, 2,                             // 0-9
      address(&texture), 0, 0, 0, 0, 0,                                      // 10-15
      0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,  // 16-21: 1 .. 6
      0x40E00000, 0x41000000, 0x41100000, 0x41200000, 0x41300000, 0x41400000,  // 22-27: 7 .. 12
      0x3F000000, 0x3E800000, 0, 0,                                          // 28-31: fresnel 0.5, 0.25
      0x3F800000, 0x40000000, 0x3F000000, 0x3E800000,                        // 32-35: scale 1, 2; offset 0.5, 0.25
      0x40800000, 0x3F000000, 0x40800000, 0};                                // 36-39: speed 4, 0.5; frames 4, 0
  expect_words(m, expected);
}

TEST(material_words, BabyphatWordsAreThePhatWordsLessTwo) {
  static const int texture = 0;
  babyphat_material_words m;
  // Only the ends of the channel run are set: channel 0 lands at word 14 and channel 11 at 14 + 11
  // = 25, just before fresnel at 26.
  m.blend_mode(1).diffuse_texture(&texture).channel(0, 1.0f).channel(11, 2.0f).fresnel(0.5f, 0.25f);
  const uint32_t expected[28] = {0, 0, 0, 0, 0, 0, 1, 0, address(&texture), 0, 0, 0, 0, 0,
                                 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40000000, 0x3F000000, 0x3E800000};
  expect_words(m, expected);
}

TEST(material_words, BlendLayoutsDecalRoadAndRetrofitWords) {
  // Static because the lambdas below capture nothing, yet take its address.
  static const uint32_t settings[4] = {};
  // Each case sets one field of an empty builder and converts it to the common 40-word type, so
  // different builders fit one table.
  struct {
    int word;
    uint32_t value;
    material_words<40> built;
  } cases[] = {
      {8, 1, [] { blend_material_words m(qn_words::blend_mode_a); m.blend_mode(1); return material_words<40>(m); }()},
      {7, 1, [] { blend_material_words m(qn_words::blend_mode_b); m.blend_mode(1); return material_words<40>(m); }()},
      {6, 1, [] { blend_material_words m(qn_words::blend_mode_c); m.blend_mode(1); return material_words<40>(m); }()},
      {6, address(settings), [] { decal_material_words m; m.shadow_settings(settings); return material_words<40>(m); }()},
      {9, 1, [] { road_material_words m; m.translucent(1); return material_words<40>(m); }()},
      {6, 0xABC0, [] { road_material_words m; m.group(0xABC0); return material_words<40>(m); }()},
  };
  for (const auto& c : cases) {
    uint32_t expected[40] = {};
    expected[c.word] = c.value;
    // Names the word the case set, since expect_words reports only the words that differ.
    SCOPED_TRACE(c.word);
    expect_words(c.built, expected);
  }

  static const int texture = 0;
  retrofit_palette_words<3> palette;
  retrofit_material_words r;
  r.param(palette.param).diffuse_texture(&texture).palette_index(7);
  const uint32_t expected[12] = {0, 0, 0, 0, 0, 0, address(palette.param), address(&texture), 0, 0, 0, 7};
  expect_words(r, expected);
  // The chain a reader follows: parameter word 3 leads to the table, whose word 5 holds the record
  // count and word 6 the address of the records.
  EXPECT_EQ(palette.param[3], address(palette.table));
  EXPECT_EQ(palette.table[5], 3u);
  EXPECT_EQ(palette.table[6], address(palette.records));
  // Records are 48 bytes apart, so entry 1 starts 48 bytes after the first.
  EXPECT_EQ(address(palette.entry(1)), address(palette.records) + 48);
}

}  // namespace
