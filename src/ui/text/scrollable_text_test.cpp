/*
 * Drives a scrollable text through its setters, its scroll calls, held buttons and the line
 * reveal, and reads back the first line, the visible flags and the line positions. Most expected
 * numbers follow from two rules: the last full window starts at line count less window size, and
 * each line moves up by 10 for every line above the window.
 */
#include "ui/text/scrollable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/input/ui_buttons.h"
#include "ui/text/text_test_support.h"

namespace {

// Lines are 10 high (the fixture's fonts at scale 1) and aligned to the top.
class ScrollableText : public ui_text_test::text_fixture {
 protected:
  // Takes the button reader out again so that one test's held buttons do not reach the next.
  void TearDown() override {
    ui_set_button_reader(nullptr);
    text_fixture::TearDown();
  }
  // Gives n short lines without a final line break: 3 gives "l0", "l1" and "l2".
  static mString lines_of(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i > 0 ? "\n" : "") + std::string("l") + std::to_string(i);
    return mString(s.c_str());
  }
  static std::vector<int> visible(const IGO3DText& t) {
    std::vector<int> out;
    for (size_t i = 0; i < t.Lines().size(); ++i)
      if (t.Lines()[i].visible != 0) out.push_back(static_cast<int>(i));
    return out;
  }
};

TEST_F(ScrollableText, TheWindowShowsEightLinesMovedUpToTheTopOfTheBox) {
  IGO3DText_Scrollable t(0);
  EXPECT_EQ(t.GetFirstVisible(), 0);
  EXPECT_EQ(t.GetVisibleLineCount(), 8);
  EXPECT_EQ(t.enabled, 0);
  EXPECT_FLOAT_EQ(t.repeat_delay, 0.5f);
  t.SetText(lines_of(12));
  ASSERT_EQ(t.GetLineCount(), 12);
  EXPECT_EQ(visible(t), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  t.SetFirstVisible(10);
  EXPECT_EQ(t.GetFirstVisible(), 4) << "12 lines less a window of 8";
  EXPECT_EQ(visible(t), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_FLOAT_EQ(t.Lines()[4].y, 0.0f);
  EXPECT_FLOAT_EQ(t.Lines()[0].y, -40.0f);
  EXPECT_FLOAT_EQ(t.Lines()[11].y, 70.0f);

  t.SetVisibleLineCount(2);
  EXPECT_EQ(visible(t), (std::vector<int>{4, 5}));
  // The first line stays at 4, past the end of a text of 3 lines, so no line falls in the window
  // and the widest visible line is 0.
  t.SetText(lines_of(3));
  EXPECT_EQ(visible(t), std::vector<int>{}) << "a new text keeps the window";
  EXPECT_FLOAT_EQ(t.GetMaxVisibleLineWidth(), 0.0f);
}

TEST_F(ScrollableText, TheFirstLineIsClampedToTheLastFullWindowAndThenToZero) {
  IGO3DText_Scrollable t(0);
  t.SetText(lines_of(5));
  // The text is shorter than the window, so even the extreme values end at 0, while the returned
  // limit is 5 - 8 = -3.
  for (int32_t wanted : {-5, 0, 3, 100, INT32_MAX, INT32_MIN}) {
    int32_t index = wanted;
    EXPECT_EQ(t.ClampFirstVisible(index), -3) << wanted;
    EXPECT_EQ(index, 0) << wanted;
  }
  t.SetText(lines_of(12));
  const struct {
    int32_t wanted, first;
  } cases[] = {{2, 2}, {4, 4}, {5, 4}, {-1, 0}};
  for (const auto& c : cases) {
    int32_t index = c.wanted;
    EXPECT_EQ(t.ClampFirstVisible(index), 4);
    EXPECT_EQ(index, c.first) << c.wanted;
  }
}

TEST_F(ScrollableText, ScrollingWithoutTheClampMovesTheLinesPastTheBox) {
  IGO3DText_Scrollable t(0);
  t.SetText(lines_of(4));
  t.ScrollDown(3, false);
  EXPECT_EQ(t.GetFirstVisible(), 3);
  EXPECT_EQ(visible(t), std::vector<int>{3});
  EXPECT_FLOAT_EQ(t.Lines()[3].y, 0.0f);
  t.ScrollUp(5, false);
  EXPECT_EQ(t.GetFirstVisible(), -2);
  EXPECT_EQ(visible(t), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(t.Lines()[0].y, 20.0f);
  // -2 + 1 = -1, which the clamp raises to 0.
  t.ScrollDown(1, true);
  EXPECT_EQ(t.GetFirstVisible(), 0) << "clamped";
  t.ScrollDown(INT32_MAX, false);
  t.ScrollDown(INT32_MAX, false);
  EXPECT_EQ(t.GetFirstVisible(), INT32_MAX) << "held at the largest line number";
  EXPECT_EQ(visible(t), std::vector<int>{});
}

TEST_F(ScrollableText, HeldDirectionsStepTheWindowOneLineWithinTheText) {
  // Static so that the reader below can use it without a capture.
  static uint32_t held = 0;
  ui_set_button_reader([](int index) { return ((held >> index) & 1u) != 0; });
  IGO3DText_Scrollable t(0);
  t.SetText(lines_of(10));
  t.SetEnabled(true);
  // Sets bit 3, which the reader reports as button 3 held. Over 100 updates, about 1.6 seconds,
  // the window steps down until it stops at 10 - 8 = 2.
  held = 8;
  for (int i = 0; i < 100; ++i) t.Update(1.0f / 64.0f);
  EXPECT_EQ(t.GetFirstVisible(), 2);
  held = 0;
  t.Update(1.0f / 64.0f);
  held = 0x4000;
  t.Update(1.0f / 64.0f);
  EXPECT_EQ(t.GetFirstVisible(), 1);
  EXPECT_EQ(visible(t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  held = 0;
}

TEST_F(ScrollableText, TheRevealIsCompleteWhenTheWindowsLinesAreRevealed) {
  IGO3DText_Scrollable t(0);
  t.SetVisibleLineCount(3);
  t.SetText(lines_of(6));
  t.line_reveal = 1;
  EXPECT_FALSE(t.IsRevealComplete());
  for (int i = 0; i < 3; ++i) t.UpdateReveal(0.2f);
  EXPECT_TRUE(t.IsRevealComplete());
  // The qualified name calls the base version, which looks at the whole text and not just the
  // window.
  EXPECT_FALSE(t.IGO3DText::IsRevealComplete()) << "lines 3 to 5 are not revealed";
  t.UpdateReveal(0.2f);
  EXPECT_FALSE(t.RevealedFlags()[3]) << "the reveal waits on the hidden line";

  t.SetFirstVisible(2);
  EXPECT_FALSE(t.IsRevealComplete());
  // 2 + 10 = 12 lies past the 6 lines, so there is nothing left to wait for.
  t.ScrollDown(10, false);
  EXPECT_TRUE(t.IsRevealComplete()) << "an empty window";
  t.line_reveal = 0;
  t.SetFirstVisible(0);
  EXPECT_TRUE(t.IsRevealComplete()) << "no reveal";
}

}  // namespace
