// The swing anchor finder in the generated block of 64 buildings and about
// 2,000 anchors (the hero kit's anchor_block), over the same 500 seeded hero
// poses in both search modes, against an exhaustive reference over the same
// world that makes every anchor the search sphere reaches and every roof
// corner in the search box a candidate,
// validates each as the finder does and takes the cheapest valid one. Both
// reach the world through the block's answers (its bucket grid for entities,
// its lattice for line checks, corners and blockers). Counters: anchors
// found, how often the two answer the same anchor, and of the differing
// answers those where the finder found none (the rest are costlier answers).
// Goal: at most 0.2x the reference's time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/hero_kit/anchor_block.h"
#include "hero/traversal/swing_anchor_finder.h"

namespace {

constexpr uint32_t pose_count = 500;

struct scene {
  scene() {
    entity_handle_table_init();
    block = std::make_unique<anchor_block>(7);
    block->install();
    hero = std::make_unique<actor>(string_hash("hero"), 0);
    poses = block->poses(pose_count, 11);
  }
  ~scene() {
    hero.reset();
    block.reset();
    entity_handle_table_free();
  }
  anchor_query query_for(const anchor_block_pose& p, const swing_anchor_finder& f) {
    hero->world_po->m[3][0] = p.position.x, hero->world_po->m[3][1] = p.position.y;
    hero->world_po->m[3][2] = p.position.z;
    anchor_query q;
    swing_anchor_finder::build_query(q, f, p.position, vector3d(0, 0, 1), p.velocity, vector3d(0, 0, 0), f.cone_cos);
    return q;
  }
  std::unique_ptr<anchor_block> block;
  std::unique_ptr<actor> hero;
  std::vector<anchor_block_pose> poses;
};

scene& the_scene() {
  static scene s;
  return s;
}

swing_anchor_finder make_finder() { return swing_anchor_finder(20.0f, 15.0f, 1.0f, 25.0f, 2500.0f, 0.3f); }

template <bool ours>
void run(benchmark::State& state) {
  scene& s = the_scene();
  uint32_t found = 0, same = 0, missed = 0;
  for (auto _ : state) {
    found = same = 0;
    for (const bool restricted : {false, true})
      for (const anchor_block_pose& p : s.poses) {
        swing_anchor_finder f = make_finder();
        const anchor_query q = s.query_for(p, f);
        anchor_result r;
        const bool hit = ours ? f.find(s.hero.get(), p.velocity, vector3d(0, 0, 0), r, restricted, q)
                              : s.block->reference_find(f, s.hero.get(), q, restricted, r);
        found += hit ? 1 : 0;
        benchmark::DoNotOptimize(r);
      }
  }
  // Agreement, counted once outside the timing.
  for (const bool restricted : {false, true})
    for (const anchor_block_pose& p : s.poses) {
      swing_anchor_finder f = make_finder();
      const anchor_query q = s.query_for(p, f);
      anchor_result a, b;
      const bool x = f.find(s.hero.get(), p.velocity, vector3d(0, 0, 0), a, restricted, q);
      const bool y = s.block->reference_find(f, s.hero.get(), q, restricted, b);
      if (x == y && (!x || (a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z))) {
        ++same;
        continue;
      }
      // A differing answer: none where the reference found one, or a
      // costlier one (a cheaper one would be a fault the tests catch).
      if (y && !x) ++missed;
    }
  state.counters["searches"] = 2.0 * pose_count;
  state.counters["found"] = found;
  state.counters["same_answer"] = same;
  state.counters["missed"] = missed;
}

BENCHMARK(run<true>)->Name("swing_anchor_find/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(run<false>)->Name("swing_anchor_find/exhaustive")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"exhaustive"}); }
