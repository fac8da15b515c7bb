// The traffic pool update over 600 frames of a 6 x 6-block grid: 192 records
// driving (leader gaps, lane ends, lane changes, the lane sorts) against the
// same 192 records all in the rest set, which skip their step.
#include <benchmark/benchmark.h>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "bench_road_city.h"
#include "crt/crt.h"

namespace {

bench_road_city& city() {
  static bench_road_city c(6, 6);
  return c;
}

// 192 records, two to a lane while lanes last, 30 m apart.
void fill_pool() {
  traffic_clear_all();
  traffic_manager& m = traffic_manager_get();
  m.handles.reset();
  srand(1);
  g_traffic.clock = 0.0f;
  g_traffic.density = 0.125f;
  for (uint32_t k = 0; k < 192; ++k) {
    const uint32_t lane = (k / 2) % g_traffic_lane_count;
    const traffic_lane& l = g_traffic_lanes[lane];
    const vector3d p = vector3d_add(l.start, vector3d_scale(l.unit_direction, k % 2 == 0 ? 40.0f : 10.0f));
    traffic_place_record(m, static_cast<int32_t>(lane), p);
  }
}

void run_frames(traffic_manager& m) {
  g_traffic.time_step = 1.0f / 30.0f;
  for (int f = 0; f < 600; ++f) update_vehicle_pool(m);
}

void BM_TrafficPoolDriving(benchmark::State& state) {
  city();
  traffic_manager& m = traffic_manager_get();
  for (auto _ : state) {
    state.PauseTiming();
    fill_pool();
    state.ResumeTiming();
    run_frames(m);
  }
  state.counters["records"] = static_cast<double>(m.count);
  state.counters["frames"] = benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrafficPoolDriving)->Unit(benchmark::kMillisecond);

void BM_TrafficPoolAllResting(benchmark::State& state) {
  city();
  traffic_manager& m = traffic_manager_get();
  for (auto _ : state) {
    state.PauseTiming();
    fill_pool();
    for (uint32_t i = 0; i < 192; ++i) m.set_resting(i, true);
    state.ResumeTiming();
    run_frames(m);
  }
  state.counters["records"] = static_cast<double>(m.count);
  state.counters["frames"] = benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrafficPoolAllResting)->Unit(benchmark::kMillisecond);

}  // namespace
