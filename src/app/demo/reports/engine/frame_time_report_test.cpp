#include "app/demo/reports/engine/frame_time_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/world_frame/frame_observers.h"
#include "app/world_frame/world_frame_step_times.h"
#include "core/memory/heap.h"

namespace {

// One of the report's lines, read into a string.
std::string read_line(int (*write)(char*, size_t)) {
  char text[2048];
  write(text, sizeof text);
  return text;
}
std::string line() { return read_line(frame_time_report_line); }
std::string step_line() { return read_line(frame_time_report_step_line); }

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
            "frame times: 2 world frames after 300, world frame 7.000 ms (median 7.000; steps 0-8 2.000, 9-18 2.000, "
            "19-43 2.000, 44-48 1.000), whole frame 20.000 ms, so the rest (render, device, pump) 13.000 ms");
  // One slow frame moves the mean and not the median (of an odd count, the
  // middle frame).
  const double c[frame_time_report_parts] = {0.010, 0.010, 0.010, 0.010};
  frame_time_report_observe(c, 0.050);
  EXPECT_NE(line().find("world frame 18.000 ms (median 7.500;"), std::string::npos) << line();
  frame_time_report_reset();
}

void slow_observer(world*, float) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// The parts are timed between the report's own marks, which sit ahead of
// and behind every other observer at each point: an observer's work at a
// point falls outside every part.
TEST(FrameTimeReport, ObserversAtThePointsAreLeftOutOfTheParts) {
  frame_observers_clear();
  frame_time_report_reset();
  const double none[frame_time_report_parts] = {};
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) frame_time_report_observe(none, -1.0);
  frame_time_report_install_first();
  for (uint32_t point : {frame_point_after_animation, frame_point_after_ai, frame_point_after_triggers})
    frame_observer_add(point, slow_observer);
  frame_time_report_install_last();
  frame_observers_notify(frame_point_world_frame_begin, nullptr, 0.0f);
  frame_observers_notify(frame_point_after_animation, nullptr, 0.0f);
  frame_observers_notify(frame_point_after_ai, nullptr, 0.0f);
  frame_observers_notify(frame_point_after_triggers, nullptr, 0.0f);
  frame_observers_notify(frame_point_world_frame_end, nullptr, 0.0f);
  frame_time_report_remove();
  frame_observer_remove(slow_observer);
  const std::string text = line();
  ASSERT_NE(text.find("1 world frames after 300"), std::string::npos) << text;
  // 60 ms slept at the points; the frame between the marks took next to nothing.
  const double world_ms = std::stod(text.substr(text.find("world frame ") + 12));
  EXPECT_LT(world_ms, 5.0) << text;
  frame_time_report_reset();
}

// Each step's mean over the frames past the warm-up that had step times;
// the steps that round to nothing are summed at the end.
TEST(FrameTimeReport, TheStepLineAveragesEachStepPastTheWarmUp) {
  frame_time_report_reset();
  EXPECT_EQ(step_line(), "step times: none timed past the first 300 world frames");
  const double parts[frame_time_report_parts] = {};
  double steps[world_frame_step_count] = {};
  steps[27] = 1.0;
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) frame_time_report_observe(parts, -1.0, steps);
  frame_time_report_observe(parts, -1.0);  // a frame without step times counts in neither
  steps[27] = 0.0004;
  steps[8] = 0.0001;
  steps[3] = 0.0000001;
  frame_time_report_observe(parts, -1.0, steps);
  steps[27] = 0.0002;
  steps[8] = 0.0003;
  frame_time_report_observe(parts, -1.0, steps);
  EXPECT_EQ(step_line(),
            "step times: 2 world frames after 300, ms a frame: 8 animation 0.200, 27 physics 0.300; "
            "the other 47 steps 0.000");
  frame_time_report_reset();
}

const char* test_job_name(int32_t type_id) { return type_id == 2 ? "b_jqCallback" : type_id == 5 ? "e_jqCallback" : nullptr; }

// The job callbacks' time is counted with the frame observed before it, past
// the warm-up only, and shown against those frames' world frame, the types
// largest first, unnamed ones by id, the untyped as "others", and those that
// round to nothing left out.
TEST(FrameTimeReport, TheJobLineSharesTheWorldFramesByType) {
  frame_time_report_reset();
  char text[2048];
  frame_time_report_job_line(text, sizeof text, test_job_name);
  EXPECT_STREQ(text, "job times: none timed past the first 300 world frames");
  const double parts[frame_time_report_parts] = {0.001, 0.0, 0.0, 0.0};
  double jobs[jq_timed_types + 1] = {};
  jobs[2] = 1.0;
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) {
    frame_time_report_observe(parts, -1.0);
    frame_time_report_observe_jobs(jobs);
  }
  jobs[2] = 0.0002;
  jobs[5] = 0.0004;
  jobs[7] = 0.0001;
  jobs[9] = 0.0000001;
  jobs[jq_timed_types] = 0.00005;
  frame_time_report_observe(parts, -1.0);
  frame_time_report_observe_jobs(jobs);
  const double longer[frame_time_report_parts] = {0.002, 0.001, 0.0, 0.0};
  frame_time_report_observe(longer, -1.0);
  frame_time_report_observe_jobs(jobs);
  frame_time_report_job_line(text, sizeof text, test_job_name);
  EXPECT_STREQ(text,
               "job times: 2 world frames after 300, ms a frame in job callbacks on the world thread 0.750 of the "
               "world frame's 2.000 (37.5%); by type: e_jqCallback 0.400, b_jqCallback 0.200, type 7 0.100, "
               "others 0.050");
  frame_time_report_reset();
}

// The report's marks turn the frame's step timers on and taking them off
// turns the timers off.
TEST(FrameTimeReport, InstallingTheMarksTurnsTheStepTimersOn) {
  frame_observers_clear();
  frame_time_report_install_first();
  frame_time_report_install_last();
  EXPECT_TRUE(world_frame_step_times_enabled());
  frame_time_report_remove();
  EXPECT_FALSE(world_frame_step_times_enabled());
}

// A run that alternates a setting keeps each half's frames apart: the
// warm-up is counted over the frames of both halves, and each line reads
// its own half's frames alone.
TEST(FrameTimeReport, HalvesTallyTheirOwnFramesAfterASharedWarmUp) {
  frame_time_report_reset();
  const double slow[frame_time_report_parts] = {1.0, 1.0, 1.0, 1.0};
  const double one_ms[frame_time_report_parts] = {0.001, 0.0, 0.0, 0.0};
  const double three_ms[frame_time_report_parts] = {0.003, 0.0, 0.0, 0.0};
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) {
    frame_time_report_use_half(i % 2);
    frame_time_report_observe(slow, -1.0);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    frame_time_report_use_half(i % 2);
    frame_time_report_observe(i % 2 == 0 ? one_ms : three_ms, -1.0);
  }
  frame_time_report_use_half(0);
  EXPECT_NE(line().find("frame times: 2 world frames after 300, world frame 1.000 ms (median 1.000;"),
            std::string::npos)
      << line();
  frame_time_report_use_half(1);
  EXPECT_NE(line().find("frame times: 2 world frames after 300, world frame 3.000 ms (median 3.000;"),
            std::string::npos)
      << line();
  // A reset goes back to one tally, the first.
  frame_time_report_reset();
  frame_time_report_observe(one_ms, -1.0);
  EXPECT_EQ(line(), "frame times: 1 world frames, none past the first 300");
  frame_time_report_reset();
}

// The median of a frame's world frame, from the line.
double median_ms() {
  const std::string text = line();
  const size_t at = text.find("(median ");
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 8));
}

// Past the warm-up, frames of the given world frames (in their first part).
void observe_worlds(const std::vector<double>& seconds) {
  const double none[frame_time_report_parts] = {};
  for (uint32_t i = 0; i < frame_time_report_warm_up; ++i) frame_time_report_observe(none, -1.0);
  for (double s : seconds) {
    const double parts[frame_time_report_parts] = {s, 0.0, 0.0, 0.0};
    frame_time_report_observe(parts, -1.0);
  }
}

// The median is the middle frame, or the mean of the middle two: to the
// microsecond up to 16.384 ms, within 1/2048 of itself from there to 134 s,
// and a longer frame counts as the longest.
TEST(FrameTimeReport, TheMedianKeepsItsPrecisionAtEveryLength) {
  struct row {
    std::vector<double> seconds;
    double median_ms, within_ms;
  };
  const row rows[] = {
      {{0.0000521, 0.0000514, 5.0}, 0.052, 0.0},
      {{0.0000514, 0.0000526}, 0.052, 0.0},
      {{0.016383, 0.016383, 0.0}, 16.383, 0.0},
      {{0.0164, 0.0164, 0.0}, 16.4, 16.4 / 2048},
      {{0.1, 0.1, 0.1, 7.0}, 100.0, 100.0 / 2048},
      {{90.0, 90.0}, 90000.0, 90000.0 / 2048},
      {{500.0, 600.0, 700.0}, 134185.0, 1.0},
  };
  for (const row& r : rows) {
    frame_time_report_reset();
    observe_worlds(r.seconds);
    EXPECT_NEAR(median_ms(), r.median_ms, r.within_ms + 0.0005) << line();
  }
  frame_time_report_reset();
}

// However many frames a run times, the report holds no more memory.
TEST(FrameTimeReport, FramesKeepNothingInMemory) {
  frame_time_report_reset();
  observe_worlds({0.001});
  const uint32_t before = memory_heap::get_default()->allocated_bytes;
  const double parts[frame_time_report_parts] = {0.001, 0.0, 0.0, 0.0};
  for (uint32_t i = 0; i < 100000; ++i) frame_time_report_observe(parts, 0.002);
  const uint32_t after = memory_heap::get_default()->allocated_bytes;
  EXPECT_LT(after, before + 65536u) << before << " bytes before, " << after << " after";
  EXPECT_EQ(median_ms(), 1.0);
  frame_time_report_reset();
}

}  // namespace
