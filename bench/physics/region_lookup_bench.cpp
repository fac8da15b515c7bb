// Region point lookups: the preferred district at a point over the region map
// of a city of districts (a 16 x 16 map over 3 x 3 and 20 x 20 cities of
// 100-unit districts, each with an inner district of half its size, so that a
// point often lies in two), and the region visitor's exact box form.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/base/service_table.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// Lays out a square city of paired boxes, builds one region map over their world bounds and times
// two kinds of point lookup on it. The map knows a district only as an opaque pointer, so each
// benchmark first installs services that read the flags and the box leaf back out of a
// bench_region. The city is then built once, and the timed loop cycles through its prepared
// points.
struct bench_region {
  uint32_t flags = 0;
  alignas(16) uint8_t box[box_leaf_max_bytes] = {};
};

struct city {
  explicit city(uint32_t side) {
    for (uint32_t r = 0; r < side; ++r)
      for (uint32_t c = 0; c < side; ++c) {
        add(vector3d(c * 100.0f + 50, 25, r * 100.0f + 50), vector3d(50, 25, 50), 0);
        // Shares the outer box's centre: in the first cell the outer box spans 0 to 100 in x and z
        // and this one 25 to 75, so a point at (50, 10, 50) lies in both.
        add(vector3d(c * 100.0f + 50, 25, r * 100.0f + 50), vector3d(25, 25, 25), 0x80);
      }
    // The block points into this object's own array, so a city has to stay where it was
    // constructed.
    block = {sizeof memory, 8, memory, memory};
    std::vector<region_bounds_record> items;
    for (auto& r : regions) {
      region_bounds_record item{r.get(), {}, {}};
      leaf_node_get_world_aabb(r->box, item.min, item.max);
      items.push_back(item);
    }
    map = region_grid_build(&block, items.data(), static_cast<uint32_t>(items.size()), 16);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> along(0.0f, side * 100.0f);
    for (int i = 0; i < 1024; ++i) points.push_back(vector3d(along(gen), 10, along(gen)));
  }
  void add(const vector3d& c, const vector3d& h, uint32_t flags) {
    // Each region has its own heap allocation, so the pointers put in the records stay valid while
    // the vector grows.
    regions.emplace_back(new bench_region);
    regions.back()->flags = flags;
    aabb_large_leaf_init(regions.back()->box, 0, 0, nullptr, c, h);
  }

  std::vector<std::unique_ptr<bench_region>> regions;
  alignas(16) uint8_t memory[65536];
  region_list_block block;
  region_grid* map = nullptr;
  std::vector<vector3d> points;
};

// Starts from the installed table and replaces two entries, leaving the others as they were.
region_record_services records() {
  region_record_services s = region_records();
  s.flags = [](const void* r) { return static_cast<const bench_region*>(r)->flags; };
  s.bounding_leaf = [](const void* r) -> const void* { return static_cast<const bench_region*>(r)->box; };
  return s;
}

void BM_find_preferred_region_at_point(benchmark::State& state) {
  // Declared before the city, so the override outlives the map.
  scoped_install<region_record_services> install(region_records, records());
  city c(static_cast<uint32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index over the 1024 points: iteration 1024 reuses point 0.
    benchmark::DoNotOptimize(find_preferred_region_at_point(c.map, c.points[i++ & 1023]));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("ns per lookup = time per iteration");
}
BENCHMARK(BM_find_preferred_region_at_point)->Arg(3)->Arg(20);

void BM_region_visitor_box_test(benchmark::State& state) {
  scoped_install<region_record_services> install(region_records, records());
  city c(static_cast<uint32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const vector3d& p = c.points[i++ & 1023];
    region_visitor v(p, region_visit_collect_all);
    // Acquire and release sit inside the loop, so their cost is part of the measured time.
    region_visitor_stack_acquire(&v);
    region_grid_visit_point(c.map, p, &v);
    region_visitor_stack_release(&v);
    benchmark::DoNotOptimize(v.count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_region_visitor_box_test)->Arg(3)->Arg(20);

}  // namespace
