// The jump layer's three launch solvers against their closed forms worked
// in double precision over a grid of jumps: each benchmark reports the
// largest absolute error of any velocity component (max_abs_error, units
// per second) and the arithmetic's time per launch. Without an actor the
// layer flies under plain gravity (9.8) with no drag.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/locomotion/jump/jump_layer_inode.h"

namespace {

// Must equal the gravity the layer uses without an actor, since any difference between the two
// would show up as error in all three benchmarks.
constexpr double g = 9.8;

struct jump {
  vector3d start, target;
  float height;  // the apex above the higher end, or the rise of the arc
};

// Crosses 11 x offsets, 9 y offsets, 9 z offsets and 4 heights, 3,564 jumps in all; 36 of them
// have no horizontal offset.
std::vector<jump> grid() {
  std::vector<jump> out;
  for (int dx = -40; dx <= 40; dx += 8)
    for (int dy = -20; dy <= 20; dy += 5)
      for (int dz = -40; dz <= 40; dz += 10)
        for (float h : {0.25f, 2.0f, 9.0f, 30.0f})
          out.push_back({vector3d(1.5f, 3.0f, -2.0f), vector3d(1.5f + dx, 3.0f + dy, -2.0f + dz), h});
  return out;
}

// Folds one launch into the running maximum e, so the caller must assign the result back to keep
// the worst case so far.
double worst(double e, const vector3d& v, double x, double y, double z) {
  return std::max({e, std::fabs(v.x - x), std::fabs(v.y - y), std::fabs(v.z - z)});
}

void BM_apex_launch(benchmark::State& st) {
  const std::vector<jump> jumps = grid();
  jump_layer_inode layer;
  double error = 0.0;
  for (const jump& j : jumps) {
    // Measuring from the higher end keeps both square roots real. With start y 3, target y 8 and
    // height 2 the apex is 10: vy is sqrt(2 x 9.8 x 7), about 11.71, and t is 1.195 s up plus
    // 0.639 s down.
    const double apex = std::max(j.start.y, j.target.y) + static_cast<double>(j.height);
    const vector3d& v = layer.launch_over_apex(j.start, j.target, static_cast<float>(apex));
    const double vy = std::sqrt(2.0 * g * (apex - j.start.y));
    const double t = vy / g + std::sqrt(2.0 * (apex - j.target.y) / g);
    error = worst(error, v, (j.target.x - j.start.x) / t, vy, (j.target.z - j.start.z) / t);
  }
  for (auto _ : st)
    for (const jump& j : jumps)
      benchmark::DoNotOptimize(layer.launch_over_apex(j.start, j.target, j.target.y + j.height));
  st.counters["max_abs_error"] = error;
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(jumps.size()));
}
BENCHMARK(BM_apex_launch);

void BM_height_launch(benchmark::State& st) {
  const std::vector<jump> jumps = grid();
  jump_layer_inode layer;
  const vector3d down(0.0f, -1.0f, 0.0f);
  double error = 0.0;
  for (const jump& j : jumps) {
    const double dx = j.target.x - j.start.x, dz = j.target.z - j.start.z;
    const double across = std::sqrt(dx * dx + dz * dz);
    // The grid's shortest nonzero offset is 8, so this drops just the jumps with dx and dz both
    // zero, where dividing by across would give NaN.
    if (across < 1.0) continue;
    const vector3d dir(static_cast<float>(dx), 0.0f, static_cast<float>(dz));
    const vector3d& v = layer.launch_with_arc(dir, j.height, static_cast<float>(across), down);
    // The arc ends at its launch height, so rise and fall take the same time and the target's y
    // plays no part. Height 2 over a distance of 8 gives up 6.26, a flight of 1.28 s and s 6.26.
    const double up = std::sqrt(2.0 * g * j.height);
    const double s = across / (2.0 * up / g);
    error = worst(error, v, s * dx / across, up, s * dz / across);
  }
  for (auto _ : st)
    for (const jump& j : jumps)
      benchmark::DoNotOptimize(layer.launch_with_arc(vector3d(j.target.x - j.start.x, 0.0f, j.target.z - j.start.z),
                                                     j.height, 10.0f, down));
  st.counters["max_abs_error"] = error;
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(jumps.size()));
}
BENCHMARK(BM_height_launch);

void BM_time_launch(benchmark::State& st) {
  const std::vector<jump> jumps = grid();
  jump_layer_inode layer;
  const vector3d down(0.0f, -1.0f, 0.0f);
  double error = 0.0;
  for (const jump& j : jumps) {
    const vector3d& v = layer.launch_from_to(j.start, j.target, down);
    // The closed form is a flight of exactly one second: each component equals its offset, and y
    // adds the g / 2 that gravity takes back. A rise of 5 needs 9.9.
    error = worst(error, v, static_cast<double>(j.target.x) - j.start.x,
                  static_cast<double>(j.target.y) - j.start.y + 0.5 * g, static_cast<double>(j.target.z) - j.start.z);
  }
  for (auto _ : st)
    for (const jump& j : jumps) benchmark::DoNotOptimize(layer.launch_from_to(j.start, j.target, down));
  st.counters["max_abs_error"] = error;
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(jumps.size()));
}
BENCHMARK(BM_time_launch);

}  // namespace
