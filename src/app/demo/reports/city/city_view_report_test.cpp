#include "app/demo/reports/city/city_view_report.h"

#include <gtest/gtest.h>

#include <string>

#include "render/city/render_data/frame_render_data.h"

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
  EXPECT_EQ(city_view_report_line(small, sizeof small, 120, c), 11u);
  EXPECT_STREQ(small, "city view: ");
}

TEST(CityViewReport, ALineEveryPeriodOfRenderedFramesAndNoneWhenOff) {
  testing::internal::CaptureStdout();
  city_view_report_set_period(3);
  for (int i = 0; i < 7; ++i) city_view_report_frame();
  city_view_report_set_period(0);
  for (int i = 0; i < 7; ++i) city_view_report_frame();
  std::string out = testing::internal::GetCapturedStdout();
  // The counts are whatever the process's frame render data holds.
  size_t second = out.find('\n') + 1;
  ASSERT_NE(second, 0u);
  EXPECT_EQ(out.rfind("city view: frame 3, visible regions ", 0), 0u) << out;
  EXPECT_EQ(out.compare(second, 36, "city view: frame 6, visible regions "), 0) << out;
  EXPECT_EQ(out.find('\n', second) + 1, out.size()) << out;
}

// The counts come from the frame render data's lists: visible regions, and
// the lego step's sphere and box picks together.
TEST(CityViewReport, TheCountsAreTheFramesLists) {
  frame_render_data* before = g_frame_render_data;
  {
    frame_render_data data;
    g_frame_render_data = &data;
    data.visible_regions.push_back(visible_region_record{});
    data.visible_regions.push_back(visible_region_record{});
    for (int i = 0; i < 3; ++i) data.sphere_legos.push_back(sphere_lego_pick{});
    data.box_legos.push_back(box_lego_pick{});
    const city_view_counts c = city_view_counts_now();
    EXPECT_EQ(c.visible_regions, 2u);
    EXPECT_EQ(c.legos_drawn, 4u);
    data.clear();
    EXPECT_EQ(city_view_counts_now().visible_regions, 0u);
  }
  g_frame_render_data = before;
}

}  // namespace
