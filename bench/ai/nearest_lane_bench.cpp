// The nearest-lane search over a city of 30 x 30 blocks of 100 (about 7,400
// lanes, a region per block, each joined to its eight neighbours): 10,000
// random points per iteration, against a scan of the whole lane table with
// the same filters (excluded lanes skipped, every other lane taken). Both
// answer the same lanes; the run refuses to report when they differ. Also
// the lane build of the same city, per lane.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/framework/ai_world_services.h"
#include "bench_ratio.h"
#include "bench_road_city.h"
#include "core/math/geometry/geometry.h"
#include "fixtures/roads/road_network_builder.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr uint32_t side = 30;
constexpr float block = 100.0f;
constexpr uint32_t point_count = 10000;

uint32_t region_count() { return side * side; }
// A block's box; those on the city's edge reach 50 beyond it, over the
// outer streets' outer lanes.
void box_of(uint32_t r, float& x0, float& z0, float& x1, float& z1) {
  const uint32_t i = r % side, j = r / side;
  x0 = static_cast<float>(i) * block - (i == 0 ? 50.0f : 0.0f);
  z0 = static_cast<float>(j) * block - (j == 0 ? 50.0f : 0.0f);
  x1 = static_cast<float>(i + 1) * block + (i == side - 1 ? 50.0f : 0.0f);
  z1 = static_cast<float>(j + 1) * block + (j == side - 1 ? 50.0f : 0.0f);
}
bool region_contains(uint32_t r, const vector3d& p) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1;
}
// The eight neighbours of a block.
std::vector<std::vector<uint32_t>> g_connections;
uint32_t connection_count(uint32_t r) { return static_cast<uint32_t>(g_connections[r].size()); }
uint32_t connected(uint32_t r, uint32_t c) { return g_connections[r][c]; }
bool region_bounds(uint32_t r, vector3d* min, vector3d* max) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  *min = vector3d(x0, -10.0f, z0);
  *max = vector3d(x1, 10.0f, z1);
  return true;
}

struct city {
  city() {
    for (uint32_t r = 0; r < region_count(); ++r) {
      std::vector<uint32_t> c;
      const int i = static_cast<int>(r % side), j = static_cast<int>(r / side);
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          const int a = i + di, b = j + dj;
          if ((di != 0 || dj != 0) && a >= 0 && b >= 0 && a < static_cast<int>(side) && b < static_cast<int>(side))
            c.push_back(static_cast<uint32_t>(b * static_cast<int>(side) + a));
        }
      g_connections.push_back(c);
    }
    ai_world_services regions = ai_world();
    regions.region_count = region_count;
    regions.region_contains = region_contains;
    regions.region_connection_count = connection_count;
    regions.region_connected = connected;
    regions.region_bounds = region_bounds;
    ai_world.install(regions);
    road_grid_desc grid;
    grid.columns = grid.rows = side;
    grid.block = block;
    roads.emplace(grid, false);
    ok = roads->ok;
    uint32_t state = 12345;
    for (uint32_t i = 0; i < point_count; ++i) {
      auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
      };
      const float x = next() * side * block, z = next() * side * block;
      points.push_back(vector3d(x, 0.0f, z));
    }
  }
  ~city() {
    roads.reset();
    ai_world.reset();
  }
  std::optional<bench_road_city> roads;
  bool ok = false;
  std::vector<vector3d> points;
};
city* g_city = nullptr;

// Every lane of the table, the excluded ones skipped, nearest first found.
int32_t scan_nearest(const vector3d& p) {
  int32_t best = -1;
  float best_d2 = 3.4028235e38f;
  for (uint32_t i = 0; i < g_traffic_lane_count; ++i) {
    if (lane_is_excluded(i)) continue;
    const traffic_lane& l = g_traffic_lanes[i];
    vector3d c;
    closest_point_on_segment(p, l.start, l.end, &c);
    const float d2 = vector3d_sub(c, p).length_squared();
    if (best_d2 > d2) {
      best = static_cast<int32_t>(i);
      best_d2 = d2;
    }
  }
  return best;
}

int32_t search_nearest(const vector3d& p) {
  return find_nearest_lane(p.x, p.y, p.z, nullptr, nullptr, nullptr, false, false, true, true);
}

bool ready(benchmark::State& st) {
  if (g_city == nullptr || !g_city->ok) {
    st.SkipWithError("the city's road network did not build");
    return false;
  }
  return true;
}

void nearest_search(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st)
    for (const vector3d& p : g_city->points) benchmark::DoNotOptimize(search_nearest(p));
  st.SetItemsProcessed(st.iterations() * point_count);
  st.counters["lanes"] = static_cast<double>(g_traffic_lane_count);
}
BENCHMARK(nearest_search)->Name("find_nearest_lane_10000/ruvade")->Unit(benchmark::kMillisecond);

void nearest_scan(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st)
    for (const vector3d& p : g_city->points) benchmark::DoNotOptimize(scan_nearest(p));
  st.SetItemsProcessed(st.iterations() * point_count);
}
BENCHMARK(nearest_scan)->Name("find_nearest_lane_10000/scan")->Unit(benchmark::kMillisecond);

// The lane build of the whole city; items are lanes.
void lane_build(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) {
    release_traffic_lanes();
    build_traffic_lanes();
  }
  st.SetItemsProcessed(st.iterations() * g_traffic_lane_count);
}
BENCHMARK(lane_build)->Name("build_traffic_lanes_30x30")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    city c;
    g_city = &c;
    if (c.ok) {
      uint32_t differ = 0;
      for (const vector3d& p : c.points) differ += search_nearest(p) != scan_nearest(p) ? 1u : 0u;
      std::printf("%u lanes; %u of %u points answered differently by the search and the scan\n",
                  g_traffic_lane_count, differ, point_count);
      if (differ != 0) return 1;
    }
    result = bench_ratio_main(argc, argv, {"scan"});
    g_city = nullptr;
  }
  return result;
}
