/*
 * Keeps a time-weighted average in a ring of bins. Samples pour into the current bin and spill
 * into the next, overwriting the oldest, while reading walks backwards from the current bin. The
 * owner must set the bins pointer before init(), which writes through it.
 */
#include "physics/collision/queries/time_window_average.h"

#include <cmath>

namespace {
constexpr float least_time = 0.0005f;
}

void time_window_bins_reset(time_window_bin* bins, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bins[i] = time_window_bin{0.0f, 0.033333335f};
}

void time_window_average::init() {
  time_window_bins_reset(bins, time_window_bin_count);
  bins[0].duration = 0.0f;
  current = 0;
  bin_count = time_window_bin_count;
  fill_pending = 1;
}

void time_window_average::fill(float value) {
  fill_pending = 0;
  for (uint32_t i = 0; i < bin_count; ++i) bins[i] = time_window_bin{value / 30.0f, time_window_bin_length};
}

void time_window_average::add_sample(float t, float v) {
  if (!std::isfinite(t)) return;
  // Seeding comes before the length check, so a first sample too short to store still sets the
  // average.
  if (fill_pending) fill(v);
  if (t < least_time) return;
  do {
    float room = time_window_bin_length - bins[current].duration;
    if (room <= 0.0f) {
      current = current + 1 >= bin_count ? 0 : current + 1;
      bins[current] = time_window_bin{0.0f, 0.0f};
      room = time_window_bin_length;
    }
    // With the current bin full, a 0.05 s sample puts 1/30 s in the next bin and 1/60 s in the one
    // after.
    float take = room < t ? room : t;
    bins[current].sum += take * v;
    bins[current].duration += take;
    t -= take;
  } while (t >= least_time);
}

float time_window_average::get_average(float w) const {
  if (fill_pending) return 0.0f;
  if (w > 1.0f) w = 1.0f;
  float sum = 0.0f, weight = 0.0f;
  uint32_t i = current;
  // The walk wraps round as often as the window asks; a round in which no
  // bin had any time would never end it.
  for (uint32_t visited = 0; w > least_time; ++visited) {
    if (visited == bin_count) {
      if (weight <= 0.0f) break;
      visited = 0;
    }
    const time_window_bin& b = bins[i];
    float take = b.duration < w ? b.duration : w;
    // A partly used bin counts at its mean value; an empty one would divide by zero.
    if (b.duration > 0.0f) sum += b.sum / b.duration * take;
    weight += take;
    w -= take;
    i = i == 0 ? bin_count - 1 : i - 1;
  }
  return weight > 0.0f ? sum / weight : 0.0f;
}
