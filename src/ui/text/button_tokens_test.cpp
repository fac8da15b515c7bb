/*
 * Checks the token table, the parser, the confirm swap and the glyph count through the public
 * functions, then which button font goes with each language. The swap is shared by the whole
 * process, so the parse test turns it off first and the swap test turns it off again at its end.
 */
#include "ui/text/button_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "resources/text/language.h"
#include "ui/text/ui_fonts.h"

namespace {

TEST(ButtonTokens, TheTableHoldsFortyThreeLowerCaseTokensOfTheButtonGlyphs) {
  std::set<std::string> names;
  for (int i = 0; i < button_token_count; ++i) {
    const button_token& t = button_tokens()[i];
    EXPECT_EQ(t.name[0], '~');
    EXPECT_EQ(t.length, std::strlen(t.name));
    EXPECT_GE(t.glyph, 33);
    EXPECT_LE(t.glyph, 53);
    // The parser lowers the letters of the text but not those of the table, so a name with a
    // capital could never match.
    for (const char* c = t.name; *c != '\0'; ++c) EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << t.name;
    names.insert(t.name);
  }
  EXPECT_EQ(names.size(), 43u) << "no token twice";
}

struct token_case {
  const char* text;
  int length;
  uint8_t glyph;
};

TEST(ButtonTokens, ParseMatchesAnyCaseAndTheLongestToken) {
  ui_set_confirm_swap(false);
  const token_case cases[] = {
      {"~confirm", 8, 34},
      {"~CONFIRM", 8, 34},
      {"~CoNfIrM now", 8, 34},
      {"~cancel", 7, 37},
      {"~attack_mod", 11, 40},
      {"~attack_x", 7, 35},
      {"~updown", 7, 47},
      {"~up", 3, 41},
      {"~l3d", 4, 52},
      {"~l3", 3, 50},
      {"~interactweb", 12, 37},
      {"~interact", 9, 47},
      {"~r2", 3, 33},
      {"~navig_all", 10, 48},
      {"~heavy_attack", 13, 36},
      {"~webx", 4, 37},   // the text may go on after the token
      {"~xyz", 0, 0},     // no token
      {"~", 0, 0},
      {"~con", 0, 0},     // a token cut short by the end of the text
      {"confirm", 0, 0},  // no "~"
  };
  for (const token_case& c : cases) {
    // Starts at a value no case expects, so the cases without a token prove that the parser writes
    // 0 and does not just leave the glyph alone.
    uint8_t glyph = 0xFF;
    EXPECT_EQ(parse_button_token(c.text, &glyph), c.length) << c.text;
    EXPECT_EQ(glyph, c.glyph) << c.text;
  }
  // A bound shorter than the token stops the match at the bound.
  uint8_t glyph = 0;
  EXPECT_EQ(parse_button_token("~confirm", &glyph, 5), 0);
  // With 3 characters allowed the 7 of "~updown" do not fit, but "~up" does, so the shorter token
  // wins here.
  EXPECT_EQ(parse_button_token("~updown", &glyph, 3), 3);
  EXPECT_EQ(glyph, 41);
  EXPECT_EQ(parse_button_token(nullptr, &glyph), 0);
}

// "~cross" has the same glyph as "~confirm", and "~circle" the same as "~cancel". Their unchanged
// results show that the swap goes by table entry and not by glyph number.
TEST(ButtonTokens, TheConfirmSwapExchangesOnlyConfirmAndCancel) {
  ui_set_confirm_swap(true);
  uint8_t glyph = 0;
  EXPECT_EQ(parse_button_token("~confirm", &glyph), 8);
  EXPECT_EQ(glyph, 37);
  EXPECT_EQ(parse_button_token("~cancel", &glyph), 7);
  EXPECT_EQ(glyph, 34);
  EXPECT_EQ(parse_button_token("~cross", &glyph), 6);
  EXPECT_EQ(glyph, 34);
  EXPECT_EQ(parse_button_token("~circle", &glyph), 7);
  EXPECT_EQ(glyph, 37);
  // The expectations above do not end the test when they fail, so this reset is still reached and
  // later tests start with the swap off.
  ui_set_confirm_swap(false);
  EXPECT_EQ(parse_button_token("~confirm", &glyph), 8);
  EXPECT_EQ(glyph, 34);
}

// In "ab~xyz more" the two letters and the unknown "~" make 3, and the rest is dropped. With 3
// characters of "ab~web" the "~" has one character left, too few for a token, so it also counts
// once and ends the count.
TEST(ButtonTokens, GlyphCountsTakeATokenAsOneAndStopAtAnUnknownTilde) {
  const struct {
    const char* text;
    int32_t glyphs;
  } cases[] = {
      {"a~webb", 3}, {"ab~xyz more", 3}, {"~confirm~cancel", 2}, {"", 0}, {"abc", 3}, {"~", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(count_button_text_glyphs(c.text, static_cast<int32_t>(std::strlen(c.text))), c.glyphs) << c.text;
  // Only the characters given are counted.
  EXPECT_EQ(count_button_text_glyphs("ab~web", 3), 3);
}

TEST(ButtonFonts, EachLanguageHasItsKeyIconsAndThePadHasFontTwo) {
  EXPECT_EQ(button_font_for_language(LANGUAGE_ENGLISH), 5);
  EXPECT_EQ(button_font_for_language(LANGUAGE_FRENCH), 6);
  EXPECT_EQ(button_font_for_language(LANGUAGE_GERMAN), 8);
  EXPECT_EQ(button_font_for_language(LANGUAGE_SPANISH), 9);
  EXPECT_EQ(button_font_for_language(LANGUAGE_ITALIAN), 7);
  EXPECT_EQ(button_font_for_language(LANGUAGE_PIGLATIN), 5);
  EXPECT_STREQ(ui_font_name(0), "i_positec");
  EXPECT_STREQ(ui_font_name(2), "i_ministry_buttons");
  EXPECT_STREQ(ui_font_name(9), "i_button_icons_PC_sp");
  // The names run from 0 to 9, so 10 is the first index past them.
  EXPECT_EQ(ui_font_name(10), nullptr);
  EXPECT_EQ(ui_font(10), nullptr);
  EXPECT_EQ(ui_font(-1), nullptr);
  // Without an input manager the pad's buttons are used.
  EXPECT_FALSE(ui_keyboard_active());
  EXPECT_EQ(ui_button_font_index(), ui_pad_button_font);
}

}  // namespace
