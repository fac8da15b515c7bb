// The sidewalk spawn-point search (the nearest-piece finder over a ring of
// 20 to 100 about the centre) on a 30 x 30-block city, 1,000 random centres
// per iteration, against a brute-force scan of every sidewalk edge that
// works out each edge's nearest point inside the ring in closed form. Before
// the run both must agree, for every centre, on whether the ring holds a
// sidewalk and on the distance of its nearest sidewalk point; the run
// refuses to report when they differ.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "bench_ratio.h"
#include "bench_road_city.h"
#include "core/math/geometry/geometry.h"
#include "world/peds/placement/ped_spawn_search.h"

namespace {

constexpr uint32_t side = 30;
constexpr uint32_t centre_count = 1000;
constexpr float inner = 20.0f;
constexpr float outer = 100.0f;

struct city {
  city() {
    road_grid_desc grid;
    grid.columns = grid.rows = side;
    roads = new bench_road_city(grid, false);
    uint32_t state = 777;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f;
    };
    const float extent = static_cast<float>(side) * grid.block;
    for (uint32_t i = 0; i < centre_count; ++i) centres.push_back(vector3d(next() * extent, 0.0f, next() * extent));
  }
  ~city() { delete roads; }
  bench_road_city* roads;
  std::vector<vector3d> centres;
};
city* g_city = nullptr;

float xz_distance(const vector3d& a, const vector3d& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

// The nearest point of the ring's pieces, through the search's own clipping.
class nearest_piece : public segment_visitor {
 public:
  using segment_visitor::segment_visitor;
  bool accept(const vector3d& p0, const vector3d& p1, const road_segment*, uint32_t) override {
    best = std::fmin(best, xz_distance(segment_nearest_point(centre, p0, p1), centre));
    return false;
  }
  float best = INFINITY;
};

// Every sidewalk edge: its nearest point when that lies in the ring, else
// the inner circle itself when the edge reaches out of it.
float scan_nearest(const vector3d& c) {
  float best = INFINITY;
  const vector3d flat(c.x, 0.0f, c.z);
  for (uint32_t i = 0; i < g_road_network->segments.count; ++i) {
    const road_segment* s = road_network_segment(i);
    if (s == nullptr || !sidewalk_segment_usable(s)) continue;
    for (uint32_t k = 0; k < 2; ++k) {
      if ((s->side_flags[k] & road_segment::side_closed) != 0) continue;
      const vector3d a = road_node_get_state(s->node[0][k])->position, b = road_node_get_state(s->node[1][k])->position;
      vector3d q;
      closest_point_on_segment(flat, vector3d(a.x, 0, a.z), vector3d(b.x, 0, b.z), &q);
      const float d = xz_distance(q, flat);
      if (!(d < outer)) continue;
      if (d >= inner) {
        best = std::fmin(best, d);
      } else if (xz_distance(a, flat) > inner || xz_distance(b, flat) > inner) {
        best = std::fmin(best, inner);
      }
    }
  }
  return best;
}

bool ready(benchmark::State& st) {
  if (g_city == nullptr || !g_city->roads->ok) {
    st.SkipWithError("the city's road network did not build");
    return false;
  }
  return true;
}

void search(benchmark::State& st) {
  if (!ready(st)) return;
  vector3d position, direction, target;
  for (auto _ : st)
    for (const vector3d& c : g_city->centres)
      benchmark::DoNotOptimize(find_closest_spawn_point(position, direction, target, c, vector3d(0, 0, 1), inner,
                                                        outer, 0.0f, 0.0f));
  st.SetItemsProcessed(st.iterations() * centre_count);
}
BENCHMARK(search)->Name("ped_spawn_point_1000/ruvade")->Unit(benchmark::kMillisecond);

void scan(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st)
    for (const vector3d& c : g_city->centres) benchmark::DoNotOptimize(scan_nearest(c));
  st.SetItemsProcessed(st.iterations() * centre_count);
}
BENCHMARK(scan)->Name("ped_spawn_point_1000/scan")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    city c;
    g_city = &c;
    if (c.roads->ok) {
      uint32_t differ = 0, found = 0;
      for (const vector3d& centre : c.centres) {
        nearest_piece v(centre, vector3d(0, 0, 1), inner, outer, 0.0f, 0.0f);
        sidewalk_visit_all(v);
        const float scanned = scan_nearest(centre);
        const bool same = std::isinf(v.best) ? std::isinf(scanned) : std::fabs(v.best - scanned) < 1e-2f;
        differ += same ? 0u : 1u;
        found += std::isinf(v.best) ? 0u : 1u;
      }
      std::printf("%u segments; %u of %u centres with a sidewalk in the ring; %u answered differently\n",
                  g_road_network->segments.count, found, centre_count, differ);
      if (differ != 0) return 1;
    }
    result = bench_ratio_main(argc, argv, {"scan"});
    g_city = nullptr;
  }
  return result;
}
