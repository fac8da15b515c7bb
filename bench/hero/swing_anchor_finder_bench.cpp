// The swing anchor finder in the generated block of 64 buildings and about
// 2,000 anchors (the hero kit's anchor_block), over the same 500 seeded hero
// poses in both search modes, against brute-force searches over the same
// world that use no index: every anchor and every roof corner of the block
// becomes a candidate, each is checked against the finder's reach (an
// entity whose filed sphere meets the search sphere, a corner in the search
// box), validated as the finder validates (lines of sight against all 64
// buildings), and the valid one of least score x weight wins.
//   exhaustive             makes every candidate, then refuses those out of reach
//   exhaustive_reach_first passes over what is out of reach before making its
//                          candidate (a cheaper brute force, the same answers)
// Both answer from the candidates the finder's search reaches, so they differ
// from it only where its one-candidate-per-grid-cell rule drops a better
// candidate (the finder's test over the block shows this pose by pose).
// Counters on every row: found by the finder and by the reference, how often
// the two answer the same anchor, and the searches the finder missed (none
// where the reference found one; the other differing answers are costlier).
// Goal: at most 0.2x the exhaustive reference's time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/hero_kit/scenes/anchor_block.h"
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

enum class side { ours, exhaustive, reach_first };

bool search(scene& s, side who, const anchor_block_pose& p, bool restricted, anchor_result& r) {
  swing_anchor_finder f = make_finder();
  const anchor_query q = s.query_for(p, f);
  if (who == side::ours) return f.find(s.hero.get(), p.velocity, vector3d(0, 0, 0), r, restricted, q);
  anchor_block::reference_rules rules;
  rules.reach_first = who == side::reach_first;
  return s.block->reference_find(f, s.hero.get(), q, restricted, r, rules);
}

template <side who>
void run(benchmark::State& state) {
  scene& s = the_scene();
  for (auto _ : state)
    for (const bool restricted : {false, true})
      for (const anchor_block_pose& p : s.poses) {
        anchor_result r;
        benchmark::DoNotOptimize(search(s, who, p, restricted, r));
        benchmark::DoNotOptimize(r);
      }
  // Agreement, counted once outside the timing, against this row's
  // reference (the finder's row against the exhaustive one).
  const side reference = who == side::ours ? side::exhaustive : who;
  uint32_t found_ours = 0, found_reference = 0, same = 0, missed = 0;
  for (const bool restricted : {false, true})
    for (const anchor_block_pose& p : s.poses) {
      anchor_result a, b;
      const bool x = search(s, side::ours, p, restricted, a);
      const bool y = search(s, reference, p, restricted, b);
      found_ours += x ? 1 : 0;
      found_reference += y ? 1 : 0;
      if (x == y && (!x || (a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z)))
        ++same;
      else if (y && !x)
        ++missed;
    }
  state.counters["searches"] = 2.0 * pose_count;
  state.counters["found_ours"] = found_ours;
  state.counters["found_ref"] = found_reference;
  state.counters["same"] = same;
  state.counters["missed"] = missed;
}

BENCHMARK(run<side::ours>)->Name("swing_anchor_find/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(run<side::exhaustive>)->Name("swing_anchor_find/exhaustive")->Unit(benchmark::kMillisecond);
BENCHMARK(run<side::reach_first>)->Name("swing_anchor_find/exhaustive_reach_first")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"exhaustive", "exhaustive_reach_first"}); }
