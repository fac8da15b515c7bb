// The nearest sidewalk link over the candidate segments of nine loaded
// districts (3 x 3 districts of 4 x 4 blocks in the middle of a city of
// 30 x 30 blocks of 100, a region per district): 10,000 random points inside
// the loaded districts per iteration, against a scan of every segment of the city
// with the same rules. Both answer the same legs (either way round, as the
// search walks its answer back on a coin flip); the run refuses to report
// when they differ. Also the candidate rebuild itself.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "bench_ratio.h"
#include "core/math/geometry.h"
#include "fixtures/road_network_builder.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr uint32_t side = 30;
constexpr float block = 100.0f;
constexpr uint32_t point_count = 10000;
constexpr uint32_t district = 4;                   // blocks a side
// Rounded up: (30 + 3) / 4 = 8 districts a side, so the last row and column reach past the city's
// 30 blocks.
constexpr uint32_t districts = (side + district - 1) / district;
constexpr uint32_t first_district = 2;             // the loaded ones' lowest on each axis
constexpr uint32_t first_block = first_district * district;

uint32_t region_count() { return districts * districts; }
// Regions are numbered along x first, then z. Region 18 is column 18 % 8 = 2 and row 18 / 8 = 2, a
// box from 800 to 1200 on both axes.
void box_of(uint32_t r, float& x0, float& z0, float& x1, float& z1) {
  const uint32_t i = r % districts, j = r / districts;
  x0 = static_cast<float>(i * district) * block;
  z0 = static_cast<float>(j * district) * block;
  x1 = x0 + district * block;
  z1 = z0 + district * block;
}
// Both edges count as inside, so a point on a shared border, such as x = 1200, lies in the regions
// on either side of it.
bool region_contains(uint32_t r, const vector3d& p) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1;
}
// Every region reports zero connections, which leaves no valid index to ask no_connection about.
uint32_t no_connections(uint32_t) { return 0; }
uint32_t no_connection(uint32_t, uint32_t) { return 0; }
bool region_bounds(uint32_t r, vector3d* min, vector3d* max) {
  float x0, z0, x1, z1;
  box_of(r, x0, z0, x1, z1);
  *min = vector3d(x0, -10.0f, z0);
  *max = vector3d(x1, 10.0f, z1);
  return true;
}
// Maps slots 0 to 8 onto the 3 x 3 block of districts: slot 0 is 2 * 8 + 2 = 18, slot 4 is 3 * 8 +
// 2 + 1 = 27 and slot 8 is 36.
uint32_t loaded_region(uint32_t slot) {
  return (first_district + slot / 3) * districts + first_district + slot % 3;
}

struct city {
  // Order matters: the region callbacks go in first, then the network, then the lanes built over
  // it, then the candidates. Any step that fails leaves ok false, and the rebuild is not tried
  // unless the lanes are ready.
  city() {
    road_regions.install({region_count, region_contains, no_connections, no_connection, region_bounds});
    sidewalk_regions.install({loaded_region});
    road_grid_desc grid;
    grid.columns = grid.rows = side;
    grid.block = block;
    const std::vector<uint8_t> image = road_map_image(road_grid(grid));
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (image.size() + 15) & ~size_t{15}));
    std::memcpy(bytes, image.data(), image.size());
    map = mash_fixup_resource<gb_map>(bytes, static_cast<uint32_t>(image.size()));
    ok = map != nullptr && road_network_use(map, "bench", static_cast<uint32_t>(image.size())) != nullptr;
    if (ok) build_traffic_lanes();
    sidewalk_candidates_mark_dirty();
    ok = ok && g_traffic_lanes_ready && sidewalk_candidates_rebuild();
    // A fixed seed gives the same points on every run, so timings and the comparison in main can
    // be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      // Dropping 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a value
      // from 0 to just under 1.
      return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < point_count; ++i) {
      // Spreads the points over blocks 8 to 20, that is 800 to 2000: a draw of 0.5 gives (8 + 6) *
      // 100 = 1400.
      const float x = (first_block + next() * 3.0f * district) * block;
      const float z = (first_block + next() * 3.0f * district) * block;
      points.push_back(vector3d(x, 0.0f, z));
    }
  }
  // Takes things down in reverse: the lanes before the network, the network before the map's
  // members and bytes, and the region callbacks last.
  ~city() {
    release_traffic_lanes();
    unload_road_network();
    if (map != nullptr) map->release_members();
    std::free(bytes);
    sidewalk_regions.reset();
    road_regions.reset();
  }
  uint8_t* bytes = nullptr;
  gb_map* map = nullptr;
  bool ok = false;
  std::vector<vector3d> points;
};
// Set by main only while its city is alive; the benchmarks are plain functions and reach the city
// through it.
city* g_city = nullptr;

// The scan's own copy of the rules for which segments may carry a link. It has to accept the same
// segments as the candidate rebuild, or main finds differing answers. One closed side is allowed,
// two are not, while a single open side rules the segment out.
bool usable(const road_segment* s) {
  const uint8_t f0 = s->side_flags[0], f1 = s->side_flags[1];
  if ((f0 & road_segment::side_closed) != 0 && (f1 & road_segment::side_closed) != 0) return false;
  if ((f0 & road_segment::side_open) != 0 || (f1 & road_segment::side_open) != 0) return false;
  const road_profile* p = road_network_profile(s);
  return p != nullptr && p->road_width > 0.0f &&
         (p->flags & (road_profile::flag_open | road_profile::flag_single_lane)) == 0;
}

// Heights are set to zero, so the sides are compared on the ground plane. The square is enough,
// since the values are only compared with each other.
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
    // The null test makes the first usable segment the best whatever best_d2 starts as. After that
    // only a strictly smaller distance replaces it, so equal distances keep the lower index.
    if (best == nullptr || d2 < best_d2) {
      best = s;
      best_d2 = d2;
    }
  }
  if (best == nullptr) return sidewalk_link();
  // In node, the first index is the end of the segment and the second is its side. An exact tie
  // between the sides goes to side 1.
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
  // How many segments the search chose from, to set beside the scan's count of the whole city.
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
    // Marked again on every pass, so that each timed rebuild starts from the same dirty state.
    sidewalk_candidates_mark_dirty();
    benchmark::DoNotOptimize(sidewalk_candidates_rebuild());
  }
}
BENCHMARK(rebuild)->Name("sidewalk_candidates_rebuild_9_districts")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    // The inner scope keeps the city alive through the check and all the benchmarks, and tears it
    // down before main returns the result.
    city c;
    g_city = &c;
    // When the city did not build, the check is skipped but the benchmarks still start, and each
    // reports the error through ready.
    if (c.ok) {
      uint32_t differ = 0;
      for (const vector3d& p : c.points) {
        const sidewalk_link found = nearest_sidewalk_link(p), scanned = scan_nearest(p);
        // The scan always lays its link from end 0 to end 1, so a match with the reversed link
        // counts as the same answer.
        differ += found == scanned || found == scanned.reversed() ? 0u : 1u;
      }
      std::printf("%u candidates (overflow %u) of %u segments; %u of %u points answered differently by the search and the scan\n",
                  g_sidewalk_candidates.count, g_sidewalk_candidates.overflow, g_road_network->segments.count, differ,
                  point_count);
      // Leaves after the counts are printed and before anything is timed, so no ratio appears for
      // answers that disagree.
      if (differ != 0) return 1;
    }
    result = bench_ratio_main(argc, argv, {"scan"});
    g_city = nullptr;
  }
  return result;
}
