#include "app/demo/reports/engine/frame_time_report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/world_frame/frame_observers.h"
#include "app/app.h"
#include "app/world_frame/world_frame_step_times.h"
#include "core/jobs/job_type.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The counted frames' world frames by length, for the median: on a shared
// machine a few frames whose threads lost their processors move the mean far
// more than the frame's own work does. A fixed table, not a list of every
// frame, so a run of any length holds the same: to the microsecond up to
// 16.384 ms (the printed median's own precision), then 1,024 bins an octave
// (within 1/2048 of the frame) up to 134 s, where the last bin takes the rest.
struct length_bins {
  static constexpr uint32_t exact = 16384;  // microseconds counted one by one
  static constexpr uint32_t octave_bins = 1024;
  static constexpr uint32_t octaves = 13;
  static constexpr uint32_t count = exact + octaves * octave_bins;
  uint32_t frames[count] = {};

  static uint32_t bin_of(double seconds) {
    const double us = seconds * 1e6;
    if (!(us >= 0.0)) return 0;
    if (us < exact - 0.5) return static_cast<uint32_t>(us + 0.5);
    int exponent = 0;
    const double fraction = std::frexp(us / exact, &exponent);  // in [0.5, 1)
    if (exponent < 1) return exact;  // [exact - 0.5, exact) us
    const uint32_t octave = static_cast<uint32_t>(exponent - 1);
    if (octave >= octaves) return count - 1;
    const uint32_t within = static_cast<uint32_t>((2.0 * fraction - 1.0) * octave_bins);
    return exact + octave * octave_bins + std::min(within, octave_bins - 1);
  }
  // The seconds a bin stands for: its microsecond, or its middle.
  static double seconds_of(uint32_t bin) {
    if (bin < exact) return bin * 1e-6;
    const uint32_t octave = (bin - exact) / octave_bins, within = (bin - exact) % octave_bins;
    return std::ldexp(exact * (1.0 + (within + 0.5) / octave_bins), static_cast<int>(octave)) * 1e-6;
  }
  // The frame at `rank` (0: the shortest) of those counted.
  double at_rank(uint32_t rank) const {
    uint32_t below = 0;
    for (uint32_t bin = 0; bin < count; ++bin) {
      below += frames[bin];
      if (below > rank) return seconds_of(bin);
    }
    return seconds_of(count - 1);
  }
};

struct tally {
  uint32_t seen = 0;     // world frames observed, warm-up included
  uint32_t counted = 0;  // past the warm-up
  double parts[frame_time_report_parts] = {};
  length_bins worlds;
  double last_world = 0.0;  // the frame counted last
  uint32_t wholes = 0;
  double whole = 0.0;
  uint32_t stepped = 0;  // counted frames with step times
  double steps[world_frame_step_count] = {};
  uint32_t jobbed = 0;  // counted frames with job callback times
  double jobs[jq_timed_types + 1] = {};
  double jobbed_world = 0.0;  // those frames' world frames
};
// Two tallies for a run that alternates a setting frame by frame, one for
// each half of its frames; one otherwise. The warm-up counts every frame.
tally g_tallies[frame_time_report_halves];
uint32_t g_half = 0;
uint32_t g_seen_all = 0;
tally& current() { return g_tallies[g_half]; }

// The parts' spans: each starts once the observers at its first point have
// run and ends before those at its last point run, so the report times the
// game's steps and not the run's own watchers.
clock_type::time_point g_starts[frame_time_report_parts];
double g_parts[frame_time_report_parts];
uint32_t g_next_part = 0;  // the part the next "start" mark opens
bool g_open = false;
clock_type::time_point g_last_drawn;
bool g_have_drawn = false;
double g_pending_whole = -1.0;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Closes the open part (if it is `part`) ...
void close_part(uint32_t part) {
  const clock_type::time_point now = clock_type::now();
  if (!g_open || g_next_part != part + 1) return;
  g_parts[part] = seconds(g_starts[part], now);
  g_open = false;
}
// ... and opens the next.
void open_part(uint32_t part) {
  if (part != 0 && (g_open || g_next_part != part)) return;
  g_next_part = part + 1;
  g_open = true;
  g_starts[part] = clock_type::now();
}

double g_job_seconds[jq_timed_types + 1];
// The types' names as registered while the frames ran: the run unregisters
// them before the report is written.
const char* g_job_names[jq_timed_types];

void keep_job_names() {
  for (const job_type* type : app_job_types())
    if (type->id >= 0 && type->id < jq_timed_types) g_job_names[type->id] = type->name;
}

// The callbacks between frames are none of the frame's.
void on_begin(world*, float) {
  if (jq_callback_times_enabled()) jq_callback_times_take(g_job_seconds);
  open_part(0);
}
void after_animation_first(world*, float) { close_part(0); }
void after_animation_last(world*, float) { open_part(1); }
void after_ai_first(world*, float) { close_part(1); }
void after_ai_last(world*, float) { open_part(2); }
void after_triggers_first(world*, float) { close_part(2); }
void after_triggers_last(world*, float) { open_part(3); }
void on_end(world*, float) {
  close_part(3);
  if (g_next_part != frame_time_report_parts || g_open) return;  // a frame without all its points
  frame_time_report_observe(g_parts, g_pending_whole,
                            world_frame_step_times_enabled() ? world_frame_step_seconds() : nullptr);
  if (jq_callback_times_enabled()) {
    keep_job_names();
    jq_callback_times_take(g_job_seconds);
    frame_time_report_observe_jobs(g_job_seconds);
  }
  g_pending_whole = -1.0;
  g_next_part = 0;
}
void on_drawn(world*, float) {
  const clock_type::time_point now = clock_type::now();
  if (g_have_drawn) g_pending_whole = seconds(g_last_drawn, now);
  g_last_drawn = now;
  g_have_drawn = true;
}

struct placed {
  uint32_t point;
  frame_observer observer;
};
// Ahead of every other observer at their points ...
constexpr placed first_observers[] = {
    {frame_point_after_animation, after_animation_first},
    {frame_point_after_ai, after_ai_first},
    {frame_point_after_triggers, after_triggers_first},
    {frame_point_world_frame_end, on_end},
};
// ... and after them.
constexpr placed last_observers[] = {
    {frame_point_world_frame_begin, on_begin},     {frame_point_after_animation, after_animation_last},
    {frame_point_after_ai, after_ai_last},         {frame_point_after_triggers, after_triggers_last},
    {frame_point_world_rendered, on_drawn},
};

// Appends formatted text to a line of a fixed room, cut at its end.
struct line_writer {
  char* out;
  size_t size;
  size_t n = 0;
  template <typename... Values>
  void operator()(const char* format, Values... values) {
    if (n >= size) return;
    const int k = std::snprintf(out + n, size - n, format, values...);
    if (k > 0) n += static_cast<size_t>(k);
  }
  int written() const { return static_cast<int>(n < size ? n : size - 1); }
};

}  // namespace

void frame_time_report_install_first() {
  for (const placed& p : first_observers) frame_observer_remove(p.observer);
  for (const placed& p : first_observers) frame_observer_add(p.point, p.observer);
  world_frame_step_times_enable(true);
}

void frame_time_report_install_last() {
  for (const placed& p : last_observers) frame_observer_remove(p.observer);
  for (const placed& p : last_observers) frame_observer_add(p.point, p.observer);
}

void frame_time_report_remove() {
  for (const placed& p : first_observers) frame_observer_remove(p.observer);
  for (const placed& p : last_observers) frame_observer_remove(p.observer);
  world_frame_step_times_enable(false);
}

void frame_time_report_reset() {
  for (tally& t : g_tallies) t = tally{};
  g_half = 0;
  g_seen_all = 0;
  g_next_part = 0;
  g_open = false;
  g_have_drawn = false;
  g_pending_whole = -1.0;
}

void frame_time_report_observe(const double (&parts)[frame_time_report_parts], double whole, const double* steps) {
  ++current().seen;
  if (++g_seen_all <= frame_time_report_warm_up) return;
  ++current().counted;
  double world = 0.0;
  for (uint32_t i = 0; i < frame_time_report_parts; ++i) {
    current().parts[i] += parts[i];
    world += parts[i];
  }
  ++current().worlds.frames[length_bins::bin_of(world)];
  current().last_world = world;
  if (whole >= 0.0) {
    ++current().wholes;
    current().whole += whole;
  }
  if (steps != nullptr) {
    ++current().stepped;
    for (uint32_t i = 0; i < world_frame_step_count; ++i) current().steps[i] += steps[i];
  }
}

// Counted with the frame observed last: none past the warm-up before it.
void frame_time_report_observe_jobs(const double (&per_type)[jq_timed_types + 1]) {
  if (g_seen_all <= frame_time_report_warm_up) return;
  ++current().jobbed;
  current().jobbed_world += current().last_world;
  for (int32_t i = 0; i <= jq_timed_types; ++i) current().jobs[i] += per_type[i];
}

void frame_time_report_use_half(uint32_t half) { g_half = half < frame_time_report_halves ? half : 0; }

int frame_time_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  int n = 0;
  if (current().counted == 0) {
    n = std::snprintf(out, size, "frame times: %u world frames, none past the first %u", current().seen,
                      frame_time_report_warm_up);
  } else {
    const double c = current().counted;
    double part_ms[frame_time_report_parts];
    double world_ms = 0.0;
    for (uint32_t i = 0; i < frame_time_report_parts; ++i) {
      part_ms[i] = 1000.0 * current().parts[i] / c;
      world_ms += part_ms[i];
    }
    const double whole_ms = current().wholes != 0 ? 1000.0 * current().whole / current().wholes : 0.0;
    const length_bins& worlds = current().worlds;
    const uint32_t k = current().counted;
    const double median_ms =
        1000.0 * (k % 2 == 1 ? worlds.at_rank(k / 2) : 0.5 * (worlds.at_rank(k / 2 - 1) + worlds.at_rank(k / 2)));
    n = std::snprintf(out, size,
                      "frame times: %u world frames after %u, world frame %.3f ms (median %.3f; steps 0-8 %.3f, "
                      "9-18 %.3f, 19-43 %.3f, 44-48 %.3f), whole frame %.3f ms, so the rest (render, device, pump) "
                      "%.3f ms",
                      current().counted, frame_time_report_warm_up, world_ms, median_ms, part_ms[0], part_ms[1],
                      part_ms[2], part_ms[3], whole_ms, whole_ms - world_ms);
  }
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}

int frame_time_report_step_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  line_writer put{out, size};
  if (current().stepped == 0) {
    put("step times: none timed past the first %u world frames", frame_time_report_warm_up);
  } else {
    put("step times: %u world frames after %u, ms a frame:", current().stepped, frame_time_report_warm_up);
    const char* separator = " ";
    uint32_t others = 0;
    double other_ms = 0.0;
    for (uint32_t i = 0; i < world_frame_step_count; ++i) {
      const double ms = 1000.0 * current().steps[i] / current().stepped;
      if (ms < 0.0005) {  // rounds to 0.000
        ++others;
        other_ms += ms;
        continue;
      }
      put("%s%u %s %.3f", separator, i, world_frame_step_name(i), ms);
      separator = ", ";
    }
    if (others != 0) put("; the other %u steps %.3f", others, other_ms);
  }
  return put.written();
}

const char* frame_time_report_job_name(int32_t type_id) {
  return type_id >= 0 && type_id < jq_timed_types ? g_job_names[type_id] : nullptr;
}

int frame_time_report_job_line(char* out, size_t size, const char* (*name_of)(int32_t type_id)) {
  if (out == nullptr || size == 0) return 0;
  line_writer put{out, size};
  if (current().jobbed == 0) {
    put("job times: none timed past the first %u world frames", frame_time_report_warm_up);
    return put.written();
  }
  const double c = current().jobbed;
  double all = 0.0;
  for (double seconds : current().jobs) all += seconds;
  const double all_ms = 1000.0 * all / c, world_ms = 1000.0 * current().jobbed_world / c;
  put("job times: %u world frames after %u, ms a frame in job callbacks on the world thread %.3f of the world "
      "frame's %.3f (%.1f%%); by type:",
      current().jobbed, frame_time_report_warm_up, all_ms, world_ms, world_ms > 0.0 ? 100.0 * all_ms / world_ms : 0.0);
  // Largest first; those that round to 0.000 left out.
  int32_t order[jq_timed_types + 1];
  for (int32_t i = 0; i <= jq_timed_types; ++i) order[i] = i;
  std::stable_sort(order, order + jq_timed_types + 1,
                   [](int32_t a, int32_t b) { return current().jobs[a] > current().jobs[b]; });
  const char* separator = " ";
  for (int32_t i : order) {
    const double ms = 1000.0 * current().jobs[i] / c;
    if (ms < 0.0005) break;
    const char* name = i < jq_timed_types && name_of != nullptr ? name_of(i) : nullptr;
    if (i == jq_timed_types)
      put("%sothers %.3f", separator, ms);
    else if (name != nullptr && name[0] != '\0')
      put("%s%s %.3f", separator, name, ms);
    else
      put("%stype %d %.3f", separator, static_cast<int>(i), ms);
    separator = ", ";
  }
  return put.written();
}
