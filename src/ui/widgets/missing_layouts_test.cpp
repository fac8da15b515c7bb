#include "ui/widgets/missing_layouts.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/support/debug_capture.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct MissingLayouts : ::testing::Test {
  void SetUp() override { forget_missing_layouts(); }
  void TearDown() override { forget_missing_layouts(); }
};

// A HUD that asks for the same missing layouts every frame is told nothing
// while it runs; the report names each once with its count. The same name
// of the other kind is a different layout.
TEST_F(MissingLayouts, EachNameIsReportedOnceWithItsCount) {
  debug_capture capture;
  for (int frame = 0; frame < 50; ++frame) {
    EXPECT_EQ(note_missing_layout(missing_layout_kind::widget, 0x1234abcdu), frame == 0);
    note_missing_layout(missing_layout_kind::widget, 0x00000042u);
    if (frame % 10 == 0) note_missing_layout(missing_layout_kind::text, 0x1234abcdu);
  }
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(missing_layout_count(), 3u);
  EXPECT_EQ(missing_layout_asks(missing_layout_kind::widget, 0x1234abcdu), 50u);
  EXPECT_EQ(missing_layout_asks(missing_layout_kind::text, 0x1234abcdu), 5u);
  EXPECT_EQ(missing_layout_asks(missing_layout_kind::text, 0x00000042u), 0u);

  report_missing_layouts();
  EXPECT_EQ(occurrences(capture.text(), "0x1234abcd"), 2u);
  EXPECT_EQ(occurrences(capture.text(), "0x00000042"), 1u);
  EXPECT_TRUE(capture.contains("IGO3DWidget: no layout 0x1234abcd was loaded; the default layout served 50 asks"));
  EXPECT_TRUE(capture.contains("IGO3DText: no text layout 0x1234abcd was loaded; a layout of its own served 5 asks"));
  EXPECT_EQ(missing_layout_count(), 0u);
}

TEST_F(MissingLayouts, NothingMissingReportsNothing) {
  debug_capture capture;
  report_missing_layouts();
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
