/*
 * Pins down line breaking, widths, alignment and the reveal, using fonts built in memory so that
 * expected widths can be worked out by hand. Setting a text or the word wrap lays the text out at
 * once, while changes to the scale factor, line spacing or active device are followed by an
 * explicit Layout call. The reveal tests then feed chosen frame times to UpdateReveal and check
 * its public counters and flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwospc/input/input_mgr.h"
#include "hwospc/input/input_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

// Widths at scale 1 with the test fonts: a character 6, a blank 6 (as "a"),
// a tab 9, a button glyph 11, a "~" that starts no token 0.
class TextLayout : public ui_text_test::text_fixture {
 protected:
  // Built from pointer and length, so the comparison covers exactly the stored length of each
  // line.
  std::vector<std::string> line_texts(const IGO3DText& t) {
    std::vector<std::string> out;
    for (const IGO3DTextLine& l : t.Lines()) out.emplace_back(l.text.c_str(), static_cast<size_t>(l.text.length()));
    return out;
  }
};

// One expected width for each expected line; an empty line is listed with width 0.
struct layout_case {
  const char* what;
  const char* text;
  bool wrap;
  float box_width;
  std::vector<std::string> lines;
  std::vector<float> widths;
};

// The cut word shows the rule for the box edge: at 6 per character "abc" is 18 wide and a fourth
// letter would make 24, above 20. In "ab-cd" the hyphen reaches 18, and the d at 30 is never tried
// because the c already overflows at 24.
TEST_F(TextLayout, BreaksAndWrapsMakeTheseLines) {
  const layout_case cases[] = {
      {"newline newline", "a\n\nb", false, 240, {"a", "", "b"}, {6, 0, 6}},
      {"a closing newline adds no line", "a\n", false, 240, {"a"}, {6}},
      {"blank measured as a, tab as four blanks", "a b\tc", false, 240, {"a b\tc"}, {6 + 6 + 6 + 9 + 6}},
      {"a tilde that starts no token is width 0", "a~xb", false, 240, {"a~xb"}, {18}},
      {"a token is one glyph", "a~confirmb", false, 240, {"a~confirmb"}, {6 + 11 + 6}},
      {"the blank of a wrap belongs to no line", "aaa bbb", true, 31, {"aaa", "bbb"}, {18, 18}},
      {"a hyphen ends the first line", "ab-cd", true, 20, {"ab-", "cd"}, {18, 12}},
      {"a word with no break is cut where it fits", "abcdef", true, 20, {"abc", "def"}, {18, 18}},
      {"a token moves whole to the next line", "ab ~confirm", true, 20, {"ab", "~confirm"}, {12, 11}},
      {"below the first glyph: an empty line, then one glyph a line", "abc", true, 3, {"", "a", "b", "c"},
       {0, 6, 6, 6}},
      {"wrapped lines are scanned again after the break", "a bb cc", true, 20, {"a", "bb", "cc"}, {6, 12, 12}},
      {"a newline while wrapping forgets the break", "a b\ncc dd", true, 29, {"a b", "cc", "dd"}, {18, 12, 12}},
      {"nothing", "", false, 240, {}, {}},
  };
  // Each case gets a fresh text, so no line records or flags carry over from the case before.
  for (const layout_case& c : cases) {
    IGO3DText t(0);
    t.SetBoxSize(c.box_width, 100);
    // Wrap and box are set before the text, so the layout made by SetText already uses them.
    t.SetWordWrap(c.wrap);
    t.SetText(mString(c.text));
    EXPECT_EQ(line_texts(t), c.lines) << c.what;
    ASSERT_EQ(t.Lines().size(), c.widths.size()) << c.what;
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_FLOAT_EQ(t.Lines()[i].width, c.widths[i]) << c.what << i;
    EXPECT_EQ(t.GetLineCount(), static_cast<int32_t>(c.lines.size())) << c.what;
  }
}

TEST_F(TextLayout, ScalesGlyphWidthFactorAndIconScaleEnterTheWidths) {
  IGO3DText t(0);
  t.SetScale(2.0f);
  t.SetCharWidthScale(0.5f);
  t.SetIconScale(3.0f);
  t.SetText(mString("a~web"));
  // a: 5 × 2 × 0.5 + 1; the glyph: 10 × 2 × 0.5 × 3 + 1.
  ASSERT_EQ(t.Lines().size(), 1u);
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 6.0f + 31.0f);
  // The scale factor and the aspect factor are for drawing only.
  t.SetScaleFactor(4.0f);
  // Laid out again after both factors change; a width still at 37 shows that neither enters the
  // layout.
  ui_set_aspect_factor(4.0f / 3.0f);
  t.Layout();
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 37.0f);
  // Line height = (extra spacing + font line height) × scale.
  t.SetLineSpacing(2.0f);
  t.Layout();
  // (2 + 10) × 2 = 24, with 10 being the test font's line height.
  EXPECT_FLOAT_EQ(t.GetLineHeight(), 24.0f);
}

// Both lines are 12 wide and 10 high, so the block is 20 high in a box of 100 by 50. The value 7
// stands for unknown alignments, which place lines like 1, at the left and top.
TEST_F(TextLayout, LinesAlignInTheBox) {
  const struct {
    uint32_t h, v;
    float x, first_y;
  } cases[] = {
      {0, 0, (100 - 12) * 0.5f, (50 - 20) * 0.5f},
      {1, 1, 0, 0},
      {2, 2, 100 - 12, 50 - 20},
      {7, 7, 0, 0},
  };
  for (const auto& c : cases) {
    IGO3DText t(0);
    t.SetBoxSize(100, 50);
    t.SetHorizontalAlignment(c.h);
    t.SetVerticalAlignment(c.v);
    t.SetText(mString("ab\ncd"));
    ASSERT_EQ(t.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(t.Lines()[0].x, c.x) << c.h;
    EXPECT_FLOAT_EQ(t.Lines()[0].y, c.first_y) << c.v;
    EXPECT_FLOAT_EQ(t.Lines()[1].y, c.first_y + 10.0f) << c.v;
    // Called directly with its own widths, independent of the text's box: centred gives (200 - 50)
    // × 0.5 = 75.
    EXPECT_FLOAT_EQ(t.AlignLine(200, 50), c.h == 0 ? 75.0f : (c.h == 2 ? 150.0f : 0.0f));
  }
}

TEST_F(TextLayout, WidestLinesMeasureTokensInThePadsButtonFont) {
  IGO3DText t(0);
  EXPECT_FLOAT_EQ(t.GetMaxLineWidth(), 0.0f);
  EXPECT_FLOAT_EQ(t.MeasureWidestLine(), 0.0f);
  t.SetText(mString("a\nab~confirm\nabc"));
  // The middle line is the widest: two letters and a token, 6 + 6 + 11 = 23. Once it is hidden,
  // "abc" with 18 leads.
  EXPECT_FLOAT_EQ(t.GetMaxLineWidth(), 23.0f);
  EXPECT_FLOAT_EQ(t.MeasureWidestLine(), 23.0f);
  t.Lines()[1].visible = 0;
  EXPECT_FLOAT_EQ(t.GetMaxVisibleLineWidth(), 18.0f);
}

TEST_F(TextLayout, WithoutAFontThereAreNoLinesAndAFontWithoutGlyphsMeasuresNothing) {
  IGO3DText t(0);
  t.SetText(mString("ab\ncd"));
  ASSERT_EQ(t.GetLineCount(), 2);
  t.SetFont(3, 2);
  ui_font_override(3, nullptr);  // the font is not loaded
  t.SetText(mString("abc"));
  EXPECT_EQ(t.Lines().size(), 0u);
  // Layout returns early without a font and does not touch the count, so it differs from the
  // number of lines here.
  EXPECT_EQ(t.GetLineCount(), 2) << "the count of the last layout stays";
  ui_font_override(3, &letters.font);
  ui_font_override(2, nullptr);  // no button font
  t.SetText(mString("abc"));
  EXPECT_EQ(t.Lines().size(), 0u);
  ui_font_override(2, &buttons.font);

  // The font stays installed but has no glyphs, so letters and the blank measure 0 without the
  // extra 1; the token's 11 is all that is left.
  letters.font.glyph_count = 0;
  t.SetText(mString("abc ~web"));
  ASSERT_EQ(t.Lines().size(), 1u);
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 11.0f) << "only the button glyph takes room";
}

TEST_F(TextLayout, AVeryLongLineCountsAllItsGlyphs) {
  IGO3DText t(0);
  // Without wrapping, 10000 characters of 6 stay on one line.
  t.SetText(mString(std::string(10000, 'x').c_str()));
  ASSERT_EQ(t.Lines().size(), 1u);
  EXPECT_EQ(t.Lines()[0].glyph_count, 10000);
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 60000.0f);
}

// ---- reveal ----

TEST_F(TextLayout, TheTypewriterRevealsOneGlyphEach45thOfASecond) {
  IGO3DText t(0);
  t.SetText(mString("abcdef\n~web"));
  t.typewriter = 1;
  EXPECT_FALSE(t.IsRevealComplete());
  // 0.1 s holds 4.5 steps of 1/45 s: four glyphs are shown and about 0.011 s is left.
  t.UpdateReveal(0.1f);
  EXPECT_EQ(t.revealed_glyphs, 4);
  EXPECT_NEAR(t.reveal_timer, 0.1f - 4.0f / 45.0f, 1e-6f);
  // The remainder grows to about 0.021 s, just under the 0.022 s of a step.
  t.UpdateReveal(0.01f);  // not above a step: nothing shown
  EXPECT_EQ(t.revealed_glyphs, 4);
  // About 0.071 s is now in the timer, three steps. That makes seven glyphs for a line of six; the
  // extra one is dropped and the next line starts at 0.
  t.UpdateReveal(0.05f);
  EXPECT_EQ(t.reveal_line, 1) << "the first line is done";
  EXPECT_EQ(t.revealed_glyphs, 0);
  EXPECT_TRUE(t.RevealedFlags()[0]);
  EXPECT_FALSE(t.IsRevealComplete());
  t.UpdateReveal(0.03f);  // the token is one glyph
  EXPECT_EQ(t.reveal_line, 2);
  EXPECT_TRUE(t.IsRevealComplete());
  t.UpdateReveal(1.0f);  // past the last line nothing happens
  EXPECT_EQ(t.reveal_line, 2);
}

TEST_F(TextLayout, LineRevealShowsALineEveryFifthOfASecondWhateverItsLength) {
  IGO3DText t(0);
  t.SetText(mString("a\nbbbbbbbbbbbbbbbbbbbbbbbbb\nc"));
  t.line_reveal = 1;
  t.UpdateReveal(0.19f);
  EXPECT_EQ(t.reveal_line, 0);
  // Reaching the step is enough here, whereas the typewriter has to exceed its own.
  t.UpdateReveal(0.01f);
  EXPECT_EQ(t.reveal_line, 1);
  EXPECT_FLOAT_EQ(t.reveal_timer, 0.0f);
  t.UpdateReveal(0.2f);
  EXPECT_EQ(t.reveal_line, 2);
  EXPECT_FALSE(t.IsRevealComplete());
  // Half a second would cover two steps, but the timer is set to 0 after one line.
  t.UpdateReveal(0.5f);  // one line per update, however long the frame
  EXPECT_EQ(t.reveal_line, 3);
  EXPECT_TRUE(t.IsRevealComplete());
}

TEST_F(TextLayout, RevealWaitsOnAHiddenLineAndIsCompleteWithNoModeOrNoLines) {
  IGO3DText t(0);
  EXPECT_TRUE(t.IsRevealComplete());
  t.SetText(mString("a\nb"));
  t.line_reveal = 1;
  t.Lines()[0].visible = 0;
  t.UpdateReveal(1.0f);
  // A full second passes and the hidden first line still holds the reveal.
  EXPECT_EQ(t.reveal_line, 0);
  t.SetText(mString(""));
  EXPECT_TRUE(t.IsRevealComplete()) << "no lines, no flags";
}

TEST_F(TextLayout, ARelayoutDuringARevealKeepsOneFlagPerLine) {
  IGO3DText t(0);
  t.SetBoxSize(20, 100);
  // With wrapping off the box width does not matter: 11 characters, 66 wide, stay on one line in a
  // box of 20.
  t.SetText(mString("aaa bbb ccc"));
  ASSERT_EQ(t.Lines().size(), 1u);
  t.line_reveal = 1;
  t.UpdateReveal(0.2f);
  EXPECT_EQ(t.reveal_line, 1);
  EXPECT_TRUE(t.IsRevealComplete());
  // Wrapping makes three lines: the new ones start hidden.
  t.SetWordWrap(true);
  // Each word is 18 wide and fits the box alone. The first flag stays true from the earlier
  // reveal, and reveal_line 1 now points at the second line.
  ASSERT_EQ(t.Lines().size(), 3u);
  ASSERT_EQ(t.RevealedFlags().size(), 3u);
  EXPECT_FALSE(t.IsRevealComplete());
  // Two updates for the two new lines, as each call finishes at most one.
  t.UpdateReveal(0.2f);
  t.UpdateReveal(0.2f);
  EXPECT_TRUE(t.IsRevealComplete());
  // Back to one line while the reveal stands at its end: nothing past the
  // flags is read or written.
  t.SetWordWrap(false);
  ASSERT_EQ(t.RevealedFlags().size(), 1u);
  // reveal_line stood at 3 and is cut to the new count of 1, so the updates below return early in
  // either mode.
  EXPECT_LE(t.reveal_line, t.GetLineCount());
  t.UpdateReveal(0.2f);
  t.typewriter = 1;
  t.UpdateReveal(0.2f);
  EXPECT_TRUE(t.IsRevealComplete());
}

}  // namespace


namespace {

TEST_F(TextLayout, WithTheKeyboardActiveTokensMeasureInTheLanguagesKeyIcons) {
  // German key icons (font 8) measure glyphs as 21; the pad's (2) as 11.
  ui_text_test::memory_font german_keys{21};
  ui_font_override(8, &german_keys.font);
  twl_control_set_language("de");
  language_index_reset();
  input_mgr manager;
  // The global is put back at the end because the manager is local to this test.
  input_mgr* saved = g_input_mgr;
  g_input_mgr = &manager;
  auto* keyboard = new fake_device(input_mgr::keyboard_device);
  ASSERT_TRUE(manager.add_device(keyboard));
  EXPECT_TRUE(ui_keyboard_active());
  EXPECT_EQ(ui_button_font_index(), 8);
  IGO3DText t(0);
  t.SetText(mString("~web"));
  ASSERT_EQ(t.Lines().size(), 1u);
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 21.0f);
  EXPECT_FLOAT_EQ(t.MeasureWidestLine(), 11.0f) << "the widest line always measures the pad's glyphs";

  // A pad in slot 1 is the active device.
  auto* pad = new fake_device(input_mgr::pad_device);
  ASSERT_TRUE(manager.add_device(pad));
  EXPECT_FALSE(ui_keyboard_active());
  // Widths are stored by the layout, so the text has to be laid out again before the change of
  // device shows in them.
  t.Layout();
  EXPECT_FLOAT_EQ(t.Lines()[0].width, 11.0f);
  g_input_mgr = saved;
}

}  // namespace
