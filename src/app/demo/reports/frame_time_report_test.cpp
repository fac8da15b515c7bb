#include "app/demo/reports/frame_time_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string line() {
  char text[512];
  frame_time_report_line(text, sizeof text);
  return text;
}

// The warm-up frames are left out, the parts are averaged in milliseconds
// and the world frame is their sum; a frame with no whole-frame time counts
// in the world frame's mean and not in the whole frame's.
TEST(FrameTimeReport, TheLineAveragesThePartsPastTheWarmUp) {
  frame_time_report_reset();
  EXPECT_EQ(line(), "frame times: 0 world frames, none past the first 300");
  const double slow[frame_time_report_parts] = {1.0, 1.0, 1.0, 1.0};
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) frame_time_report_observe(slow, 9.0);
  EXPECT_EQ(line(), "frame times: 300 world frames, none past the first 300");
  const double a[frame_time_report_parts] = {0.001, 0.002, 0.003, 0.0005};
  const double b[frame_time_report_parts] = {0.003, 0.002, 0.001, 0.0015};
  frame_time_report_observe(a, -1.0);
  frame_time_report_observe(b, 0.020);
  EXPECT_EQ(line(),
            "frame times: 2 world frames after 300, world frame 7.000 ms (steps 0-8 2.000, 9-18 2.000, 19-43 2.000, "
            "44-48 1.000), whole frame 20.000 ms, so the rest (render, device, pump) 13.000 ms");
  frame_time_report_reset();
}

}  // namespace
