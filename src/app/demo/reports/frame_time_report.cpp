/*
 * Times the parts of a world frame through frame observers and averages them past a warm-up. Four
 * observers leave a clock mark each, and the one at the frame's end turns the marks into durations
 * and passes them to frame_time_report_observe. The whole-frame time is taken apart from these,
 * between two rendered frames, and waits in g_pending_whole for the next frame end. A reset clears
 * the figures but leaves the observers installed.
 */
#include "app/demo/reports/frame_time_report.h"

#include <chrono>
#include <cstdio>

#include "app/world_frame/frame_observers.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct tally {
  uint32_t seen = 0;     // world frames observed, warm-up included
  uint32_t counted = 0;  // past the warm-up
  double parts[frame_time_report_parts] = {};
  // Has its own count because a frame can be folded without a whole-frame time, and the mean must
  // divide only by those that had one.
  uint32_t wholes = 0;
  double whole = 0.0;
};
tally g_tally;

clock_type::time_point g_marks[frame_time_report_parts];
// One past the last mark taken; it equals frame_time_report_parts once the last mark is in.
uint32_t g_next_mark = 0;
clock_type::time_point g_last_drawn;
bool g_have_drawn = false;
// Negative means that no whole-frame time is waiting, since 0 could be a real duration.
double g_pending_whole = -1.0;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void mark(uint32_t i) {
  g_marks[i] = clock_type::now();
  g_next_mark = i + 1;
}

void on_begin(world*, float) { mark(0); }
void on_animation(world*, float) { mark(1); }
void on_ai(world*, float) { mark(2); }
void on_triggers(world*, float) { mark(3); }
void on_end(world*, float) {
  // The clock is read before anything else, so the work below stays out of the last part.
  const clock_type::time_point now = clock_type::now();
  if (g_next_mark != frame_time_report_parts) return;  // a frame without all its points
  double parts[frame_time_report_parts];
  // Part i runs from mark i to the next, and the last part to now. Marks at 0, 2, 5 and 6 ms with
  // the end at 10 give 2, 3, 1 and 4 ms.
  for (uint32_t i = 0; i + 1 < frame_time_report_parts; ++i) parts[i] = seconds(g_marks[i], g_marks[i + 1]);
  parts[frame_time_report_parts - 1] = seconds(g_marks[frame_time_report_parts - 1], now);
  frame_time_report_observe(parts, g_pending_whole);
  // Each interval is used once; left in place, it would be folded again if no frame were rendered
  // before the next end.
  g_pending_whole = -1.0;
  g_next_mark = 0;
}
void on_drawn(world*, float) {
  const clock_type::time_point now = clock_type::now();
  // The first rendered frame after a reset has no predecessor to measure from, so it only sets the
  // starting point.
  if (g_have_drawn) g_pending_whole = seconds(g_last_drawn, now);
  g_last_drawn = now;
  g_have_drawn = true;
}

struct placed {
  uint32_t point;
  frame_observer observer;
};
constexpr placed observers[] = {
    {frame_point_world_frame_begin, on_begin}, {frame_point_after_animation, on_animation},
    {frame_point_after_ai, on_ai},             {frame_point_after_triggers, on_triggers},
    {frame_point_world_frame_end, on_end},     {frame_point_world_rendered, on_drawn},
};

}  // namespace

void frame_time_report_install() {
  // Removing first means that a repeated install begins with none of these observers registered.
  frame_time_report_remove();
  for (const placed& p : observers) frame_observer_add(p.point, p.observer);
}

void frame_time_report_remove() {
  for (const placed& p : observers) frame_observer_remove(p.observer);
}

void frame_time_report_reset() {
  g_tally = tally{};
  g_next_mark = 0;
  g_have_drawn = false;
  g_pending_whole = -1.0;
}

void frame_time_report_observe(const double (&parts)[frame_time_report_parts], double whole) {
  ++g_tally.seen;
  // seen is raised before the test, so with a warm-up of 300 the 301st frame is the first to
  // count.
  if (g_tally.seen <= frame_time_report_warm_up) return;
  ++g_tally.counted;
  for (uint32_t i = 0; i < frame_time_report_parts; ++i) g_tally.parts[i] += parts[i];
  if (whole >= 0.0) {
    ++g_tally.wholes;
    g_tally.whole += whole;
  }
}

int frame_time_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  int n = 0;
  if (g_tally.counted == 0) {
    n = std::snprintf(out, size, "frame times: %u world frames, none past the first %u", g_tally.seen,
                      frame_time_report_warm_up);
  } else {
    const double c = g_tally.counted;
    double part_ms[frame_time_report_parts];
    double world_ms = 0.0;
    for (uint32_t i = 0; i < frame_time_report_parts; ++i) {
      // Sums are in seconds: 0.001 and 0.003 over 2 frames print as 2.000 ms.
      part_ms[i] = 1000.0 * g_tally.parts[i] / c;
      world_ms += part_ms[i];
    }
    const double whole_ms = g_tally.wholes != 0 ? 1000.0 * g_tally.whole / g_tally.wholes : 0.0;
    n = std::snprintf(out, size,
                      "frame times: %u world frames after %u, world frame %.3f ms (steps 0-8 %.3f, 9-18 %.3f, "
                      "19-43 %.3f, 44-48 %.3f), whole frame %.3f ms, so the rest (render, device, pump) %.3f ms",
                      g_tally.counted, frame_time_report_warm_up, world_ms, part_ms[0], part_ms[1], part_ms[2],
                      part_ms[3], whole_ms, whole_ms - world_ms);
  }
  // A clipped line reports what fits without the terminator, so 7 for a buffer of 8. The check at
  // the top keeps size - 1 from wrapping at 0.
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
