// 1,000 clear_area_of_entities calls over a district of 64 box buildings
// and 300 capsule actors in its streets (one in two boxes upward, the rest
// sideways), against the bare subdivision visits they make in the same run:
// the region pick, the static tree walk with a visitor that only stamps
// its leaves, and the entity grid walk with a callback that only counts.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "entity/handles/entity_handle.h"
#include "natives/world/area_clearing_natives.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/sweep/trajectory_test_support.h"

namespace {

constexpr int calls = 1000;
constexpr int actor_count = 300;
constexpr float block = 25.0f;  // a building of 15 in a block of 25
constexpr int blocks = 8;

// One call's arguments, with its box worked out in advance so that the floor's timed loop holds
// visits and no box arithmetic.
struct call_args {
  vector3d point, direction;
  float size;
  // The box the call tests, for the floor.
  vector3d lo, hi, centre;
};

struct scene {
  std::unique_ptr<static_world_test::loaded_world> world;
  std::unique_ptr<trajectory_test::capsule_actors> actors;
  std::vector<call_args> args;

  // The handle table and an empty grid have to be ready before any actor is made; the destructor
  // goes the other way and frees the table last.
  scene() {
    entity_handle_table_init();
    the_entity_grid().clear();
    std::vector<static_box_leaf_desc> leaves;
    for (int i = 0; i < blocks; ++i)
      for (int j = 0; j < blocks; ++j) {
        const float x = block * static_cast<float>(i), z = block * static_cast<float>(j);
        // Heights run from 10 at the first corner to 10 + 2 * 14 = 38 at the far one. Each
        // building ends at 15 within its block, which leaves a street 10 wide.
        leaves.push_back(static_world_test::box_leaf(vector3d(x, 0, z), vector3d(x + 15, 10 + 2.0f * (i + j), z + 15)));
      }
    world = std::make_unique<static_world_test::loaded_world>(leaves);
    // The fixed seed makes the layout repeatable, and both benchmarks share one scene.
    std::mt19937 rng(7);
    // Offsets within a block: 15.5 to 24.5 keeps a centre at least half a unit from the walls at
    // 15 and 25.
    std::uniform_real_distribution<float> street(15.5f, 24.5f), along(0.0f, block * blocks);
    actors = std::make_unique<trajectory_test::capsule_actors>();
    for (int k = 0; k < actor_count; ++k) {
      const bool x_street = (k & 1) != 0;
      const float cell = block * static_cast<float>(k % blocks);
      actors->add(x_street ? vector3d(cell + street(rng), 0, along(rng)) : vector3d(along(rng), 0, cell + street(rng)));
    }
    for (int i = 0; i < calls; ++i) {
      call_args a;
      a.point = vector3d(street(rng) + block * static_cast<float>(i % blocks), 0.0f, along(rng));
      a.direction = (i & 1) != 0 ? vector3d(0, 1, 0) : vector3d(1, 0, 0);
      a.size = 2.0f;
      const bool up = (i & 1) != 0;
      // Half the box's extent along the direction. The centre lies 0.2 further out than that, so
      // the near face starts 0.2 from the point. Upward, the box spans y 0.2 to 5.2 and 2 to each
      // side; sideways, it spans x + 0.2 to x + 1.2.
      const float depth = up ? 2.5f : 0.5f;
      a.centre = vector3d(a.point.x + a.direction.x * (depth + 0.2f), a.point.y + a.direction.y * (depth + 0.2f),
                          a.point.z + a.direction.z * (depth + 0.2f));
      const vector3d e(up ? a.size : depth, up ? depth : a.size, a.size);
      a.lo = vector3d(a.centre.x - e.x, a.centre.y - e.y, a.centre.z - e.z);
      a.hi = vector3d(a.centre.x + e.x, a.centre.y + e.y, a.centre.z + e.z);
      args.push_back(a);
    }
  }
  ~scene() {
    actors.reset();
    world.reset();
    the_entity_grid().clear();
    entity_handle_table_free();
  }
};

// Benchmark functions receive only their state, so main hands them the scene through this pointer,
// which does not own it.
scene* current = nullptr;

void BM_clear_area(benchmark::State& state) {
  for (auto _ : state) {
    int free = 0;
    for (const call_args& a : current->args) free += clear_area_of_entities(a.point, a.direction, a.size) ? 1 : 0;
    benchmark::DoNotOptimize(free);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// Counts a leaf only the first time it is met under this slot, so one reached through several
// nodes of the tree counts once. It never ends the walk early.
struct stamping_visitor final : subdivision_visitor {
  uint32_t slot = 0;
  int leaves = 0;
  uint32_t visit(void* leaf) override {
    if (leaf != nullptr && leaf_node_first_visit(leaf, slot)) ++leaves;
    return visit_go_on;
  }
};

void BM_bare_visits(benchmark::State& state) {
  for (auto _ : state) {
    int met = 0;
    for (const call_args& a : current->args) {
      region_hit_list regions;
      regions.count = 0;
      // The box's two corners serve as the ends of the segment, here and in the tree walk below.
      subdivision_visit_segment(a.lo, a.hi, regions, vector3d(20, 20, 20));
      for (int32_t i = 0; i < regions.count; ++i) {
        const void* root = region_records().static_root(regions.regions[i]);
        if (root == nullptr) continue;
        stamping_visitor visitor;
        // Each tree walk takes its own slot and gives it back with the same flag, so stamps left
        // by one walk do not hide leaves from the next.
        visitor.slot = subdivision_visit_begin(false);
        static_colgeom_root_visit_segment(root, a.lo, a.hi, visitor);
        subdivision_visit_end(visitor.slot, false);
        met += visitor.leaves;
      }
      entity_grid_each_in_sphere_box(the_entity_grid(), a.centre, a.size, [&met](entity_base*) { ++met; });
    }
    benchmark::DoNotOptimize(met);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace

BENCHMARK(BM_clear_area)->Name("clear_area/ruvade/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bare_visits)->Name("clear_area/visits/calls")->Unit(benchmark::kMicrosecond);

// The scene lives in main, so building it and tearing it down stay outside the timings and it
// outlasts every benchmark that reads current.
int main(int argc, char** argv) {
  scene s;
  current = &s;
  const int result = bench_ratio_main(argc, argv, {"visits"});
  current = nullptr;
  return result;
}
