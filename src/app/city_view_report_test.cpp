/*
 * Checks the report line's text and returned length, whole and cut short, and which frames print
 * for a given period.
 */
#include "app/city_view_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CityViewReport, TheLineNamesEachCount) {
  char line[160];
  city_view_counts c;
  c.visible_regions = 4;
  c.occluder_quads = 37;
  c.legos_drawn = 12;
  c.entities_culled = 3;
  size_t n = city_view_report_line(line, sizeof line, 120, c);
  EXPECT_STREQ(line, "city view: frame 120, visible regions 4, occluder quads 37, legos drawn 12, entities culled 3");
  EXPECT_EQ(n, std::string(line).size());
  // A short buffer holds the start of the line, ended.
  char small[12];
  // Twelve bytes leave room for 11 characters and the terminator, so the return is size - 1, not
  // the full length.
  EXPECT_EQ(city_view_report_line(small, sizeof small, 120, c), 11u);
  EXPECT_STREQ(small, "city view: ");
}

TEST(CityViewReport, ALineEveryPeriodOfRenderedFramesAndNoneWhenOff) {
  testing::internal::CaptureStdout();
  city_view_report_set_period(3);
  // With period 3, frames 3 and 6 print and the seventh adds nothing.
  for (int i = 0; i < 7; ++i) city_view_report_frame();
  city_view_report_set_period(0);
  for (int i = 0; i < 7; ++i) city_view_report_frame();
  std::string out = testing::internal::GetCapturedStdout();
  // The counts are whatever the process's frame render data holds.
  size_t second = out.find('\n') + 1;
  // With no newline, npos + 1 wraps to 0.
  ASSERT_NE(second, 0u);
  EXPECT_EQ(out.rfind("city view: frame 3, visible regions ", 0), 0u) << out;
  EXPECT_EQ(out.compare(second, 36, "city view: frame 6, visible regions "), 0) << out;
  // The second newline ends the output, so the seven frames at period 0 printed nothing.
  EXPECT_EQ(out.find('\n', second) + 1, out.size()) << out;
}

}  // namespace
