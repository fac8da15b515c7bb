// The nearest sidewalk link over the candidate segments of nine loaded
// districts (15 x 14 blocks of 100 in the middle of a city of 70 x 70
// blocks, a region per district, 507 candidates against the city's 9,940
// segments): 10,000 random points inside the loaded districts per
// iteration, against a scan of every segment of the city with the same
// rules. Both answer the same legs (either way round, as the search walks
// its answer back on a coin flip); the run refuses to report when they
// differ. Also the candidate rebuild itself, and the shared table of links
// from a node under its lock with four workers against one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "ai/civilian/sidewalk_link.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/framework/ai_world_services.h"
#include "bench_ratio.h"
#include "bench_road_city.h"
#include "core/locks/recursive_lock.h"
#include "core/math/geometry/geometry.h"
#include "fixtures/roads/road_network_builder.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr uint32_t side = 70;
constexpr float block = 100.0f;
constexpr uint32_t point_count = 10000;
constexpr uint32_t first_block = 27;  // the loaded districts' lowest block on each axis
// Where the three columns and rows of loaded districts start, in blocks from
// first_block (the last entry is their far edge): 15 x 14 blocks in all,
// which give 507 candidate segments.
constexpr uint32_t column_at[4] = {0, 5, 10, 15};
constexpr uint32_t row_at[4] = {0, 5, 10, 14};

// The regions are the nine loaded districts in the middle of the city; the
// streets around them lie in no region and carry no lanes (the traffic's
// lane table would not hold a whole city of this size), but they are
// sidewalks all the same for the scan.
uint32_t region_count() { return 9; }
void box_of(uint32_t r, float& x0, float& z0, float& x1, float& z1) {
  const uint32_t i = r % 3, j = r / 3;
  x0 = static_cast<float>(first_block + column_at[i]) * block;
  z0 = static_cast<float>(first_block + row_at[j]) * block;
  x1 = static_cast<float>(first_block + column_at[i + 1]) * block;
  z1 = static_cast<float>(first_block + row_at[j + 1]) * block;
}
// A street with both crossings within a block of the loaded area carries
// lanes.
bool carries_lanes(bool horizontal, uint32_t i, uint32_t j) {
  const uint32_t i1 = horizontal ? i + 1 : i, j1 = horizontal ? j : j + 1;
  auto near = [](uint32_t v, uint32_t extent) { return v + 1 >= first_block && v <= first_block + extent + 1; };
  return near(i, column_at[3]) && near(i1, column_at[3]) && near(j, row_at[3]) && near(j1, row_at[3]);
}
bool region_contains(uint32_t r, const vector3d& p) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1;
}
uint32_t no_connections(uint32_t) { return 0; }
uint32_t no_connection(uint32_t, uint32_t) { return 0; }
bool region_bounds(uint32_t r, vector3d* min, vector3d* max) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  *min = vector3d(x0, -10.0f, z0);
  *max = vector3d(x1, 10.0f, z1);
  return true;
}
uint32_t loaded_region(uint32_t slot) { return slot < 9 ? slot : sidewalk_no_region; }

struct city {
  city() {
    ai_world_services regions = ai_world();
    regions.region_count = region_count;
    regions.region_contains = region_contains;
    regions.region_connection_count = no_connections;
    regions.region_connected = no_connection;
    regions.region_bounds = region_bounds;
    regions.loaded_region = loaded_region;
    ai_world.install(regions);
    road_grid_desc grid;
    grid.columns = grid.rows = side;
    grid.block = block;
    road_map_desc::profile quiet = road_profile_two_way();
    quiet.flags = 0;
    grid.profiles = {road_profile_two_way(), quiet};
    grid.profile_of = [](bool horizontal, uint32_t i, uint32_t j) -> uint16_t {
      return carries_lanes(horizontal, i, j) ? 0 : 1;
    };
    roads.emplace(grid, false);
    sidewalk_candidates_mark_dirty();
    ok = roads->ok && sidewalk_candidates_rebuild();
    uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < point_count; ++i) {
      float x0, z0, x1, z1;
      box_of(loaded_region(i % 9), x0, z0, x1, z1);
      points.push_back(vector3d(x0 + next() * (x1 - x0), 0.0f, z0 + next() * (z1 - z0)));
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

bool usable(const road_segment* s) {
  const uint8_t f0 = s->side_flags[0], f1 = s->side_flags[1];
  if ((f0 & road_segment::side_closed) != 0 && (f1 & road_segment::side_closed) != 0) return false;
  if ((f0 & road_segment::side_open) != 0 || (f1 & road_segment::side_open) != 0) return false;
  const road_profile* p = road_network_profile(s);
  return p != nullptr && p->road_width > 0.0f &&
         (p->flags & (road_profile::flag_open | road_profile::flag_single_lane)) == 0;
}

float edge_d2(const vector3d& p, uint16_t from, uint16_t to) {
  const vector3d a = road_node_get_state(from)->position, b = road_node_get_state(to)->position;
  vector3d q;
  closest_point_on_segment(vector3d(p.x, 0, p.z), vector3d(a.x, 0, a.z), vector3d(b.x, 0, b.z), &q);
  return vector3d_sub(vector3d(p.x, 0, p.z), q).length_squared();
}

// Every segment of the city, nearest first found, on the nearer side.
sidewalk_link scan_nearest(const vector3d& p) {
  const road_segment* best = nullptr;
  float best_d2 = 0.0f;
  for (uint32_t i = 0; i < g_road_network->segments.count; ++i) {
    const road_segment* s = road_network_segment(i);
    if (s == nullptr || !usable(s)) continue;
    const float d2 = road_segment_distance_sq(s, p.x, p.y, p.z);
    if (best == nullptr || d2 < best_d2) {
      best = s;
      best_d2 = d2;
    }
  }
  if (best == nullptr) return sidewalk_link();
  const uint32_t k =
      edge_d2(p, best->node[0][0], best->node[1][0]) < edge_d2(p, best->node[0][1], best->node[1][1]) ? 0 : 1;
  return sidewalk_link(best->node[0][k], best->node[1][k], best->index, sidewalk_link::kind_along,
                       sidewalk_link::along);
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
    for (const vector3d& p : g_city->points) benchmark::DoNotOptimize(nearest_sidewalk_link(p));
  st.SetItemsProcessed(st.iterations() * point_count);
  st.counters["candidates"] = static_cast<double>(g_sidewalk_candidates.count);
}
BENCHMARK(nearest_search)->Name("nearest_sidewalk_link_10000/ruvade")->Unit(benchmark::kMillisecond);

void nearest_scan(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st)
    for (const vector3d& p : g_city->points) benchmark::DoNotOptimize(scan_nearest(p));
  st.SetItemsProcessed(st.iterations() * point_count);
  st.counters["segments"] = static_cast<double>(g_road_network->segments.count);
}
BENCHMARK(nearest_scan)->Name("nearest_sidewalk_link_10000/scan")->Unit(benchmark::kMillisecond);

void rebuild(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) {
    sidewalk_candidates_mark_dirty();
    benchmark::DoNotOptimize(sidewalk_candidates_rebuild());
  }
}
BENCHMARK(rebuild)->Name("sidewalk_candidates_rebuild_9_districts")->Unit(benchmark::kMicrosecond);

// The links from a node into the one shared result table, each caller
// holding its lock from the query until it has copied the answer (as the
// walkers do): four workers on the table against one.
void links_from_node(benchmark::State& st) {
  if (!ready(st)) return;
  std::vector<sidewalk_link> legs;
  for (uint32_t i = st.thread_index(); legs.size() < 256; i += 37)
    legs.push_back(nearest_sidewalk_link(g_city->points[i % point_count]));
  uint32_t k = 0;
  sidewalk_link copy[4];
  for (auto _ : st) {
    const sidewalk_link& leg = legs[k++ & 255];
    recursive_lock_guard hold(&sidewalk_link_results_lock);
    const uint32_t n = sidewalk_links_from_node(leg, true);
    for (uint32_t i = 0; i < n; ++i) copy[i] = sidewalk_link_results[i];
    benchmark::DoNotOptimize(copy);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(links_from_node)->Name("sidewalk_links_from_node/table_lock")->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    city c;
    g_city = &c;
    if (c.ok) {
      uint32_t differ = 0;
      for (const vector3d& p : c.points) {
        const sidewalk_link found = nearest_sidewalk_link(p), scanned = scan_nearest(p);
        differ += found == scanned || found == scanned.reversed() ? 0u : 1u;
      }
      std::printf("%u candidates (overflow %u) of %u segments; %u of %u points answered differently by the search and the scan\n",
                  g_sidewalk_candidates.count, g_sidewalk_candidates.overflow, g_road_network->segments.count, differ,
                  point_count);
      if (differ != 0) return 1;
    }
    result = bench_ratio_main(argc, argv, {"scan"});
    g_city = nullptr;
  }
  return result;
}
