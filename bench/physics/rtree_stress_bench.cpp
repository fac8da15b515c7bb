// The dynamic R-tree under its stress rounds (a random update or removal of
// an id, each round followed here by a box query) against a plain list of
// the same quantised boxes, searched entry by entry, in the same run. The
// ids range over 20,000 so that the tree holds about 10,000 objects; both
// sides fill to that level before the clock starts. Each side folds every
// answer into a checksum and the run fails unless the two agree: the same
// draws, the same answers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_ratio.h"
#include "crt/crt.h"
#include "physics/rtree/dynamic_rtree.h"

namespace {

constexpr uint32_t id_range = 20000;
constexpr int warm_rounds = 200000;
constexpr int timed_rounds = 1000000;
constexpr float world = 1000.0f;

float signed_unit() { return static_cast<float>(rand()) / 32767.0f * 2.0f - 1.0f; }

// One round's draws, in the stress job's order, and its query box.
struct round_draws {
  bool update;
  uint32_t id;
  vector3d a, b;
  vector3d query_lo, query_hi;
};

round_draws draw_round() {
  round_draws r;
  r.update = rand() % 2 == 0;
  r.id = static_cast<uint32_t>(rand()) % id_range;
  if (r.update) {
    r.a = vector3d(signed_unit() * 900.0f, signed_unit() * 900.0f, signed_unit() * 900.0f);
    r.b = vector3d(r.a.x + 51.0f + signed_unit() * 50.0f, r.a.y + 51.0f + signed_unit() * 50.0f,
                   r.a.z + 51.0f + signed_unit() * 50.0f);
  }
  r.query_lo = vector3d(signed_unit() * 900.0f, signed_unit() * 900.0f, signed_unit() * 900.0f);
  r.query_hi = vector3d(r.query_lo.x + 100.0f, r.query_lo.y + 100.0f, r.query_lo.z + 100.0f);
  return r;
}

// The answer's fold: order-free, so a tree and a list that find the same set
// agree whatever order they visit it in.
struct checksum {
  uint64_t sum = 0;
  uint64_t count = 0;
  void add(uint32_t id) {
    sum += static_cast<uint64_t>(id) * 2654435761u + 1;
    ++count;
  }
  bool operator==(const checksum&) const = default;
};

checksum tree_sum, list_sum;

// The brute-force side: the filed entries in one packed list, as the tree
// would hold them, each tested against the query the way the tree tests its
// entries; an id's place in the list is kept for its update and removal.
struct box_list {
  rtree_tree frame{};
  std::vector<rtree_entry> filed;
  std::vector<int32_t> place = std::vector<int32_t>(id_range, -1);

  box_list() {
    subdivision_tree_init(&frame, vector3d(-world, -world, -world), vector3d(world, world, world));
    filed.reserve(id_range);
  }

  void update(uint32_t id, const vector3d& a, const vector3d& b) {
    const vector3d lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    const vector3d hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    if (place[id] < 0) {
      place[id] = static_cast<int32_t>(filed.size());
      filed.emplace_back();
    }
    rtree_entry_set_box(&filed[place[id]], lo, hi, id, frame.origin, frame.scale);
  }
  void remove(uint32_t id) {
    if (place[id] < 0) return;
    const int32_t at = place[id];
    filed[at] = filed.back();
    place[filed[at].child] = at;
    filed.pop_back();
    place[id] = -1;
  }

  template <class F>
  void visit_box(const vector3d& a, const vector3d& b, F&& visit) const {
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    float qlo[3], qhi[3];
    for (int k = 0; k < 3; ++k) {
      const float u = (pa[k] - frame.origin[k]) * frame.scale[k];
      const float v = (pb[k] - frame.origin[k]) * frame.scale[k];
      qlo[k] = std::fmin(std::fmax(std::fmin(u, v), -rtree_quantum_limit), rtree_quantum_limit);
      qhi[k] = std::fmin(std::fmax(std::fmax(u, v), -rtree_quantum_limit), rtree_quantum_limit);
    }
    // The same test in whole numbers (ceil(lo) > max is lo > max), without
    // branches: a list is at its best when every entry costs the same.
    int32_t lo[3], neg_hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = static_cast<int32_t>(std::ceil(qlo[k]));
      neg_hi[k] = static_cast<int32_t>(std::ceil(-qhi[k]));
    }
    for (const rtree_entry& e : filed) {
      const bool meets = (lo[0] <= e.box[1]) & (neg_hi[0] <= e.box[0]) & (lo[1] <= e.box[3]) &
                         (neg_hi[1] <= e.box[2]) & (lo[2] <= e.box[5]) & (neg_hi[2] <= e.box[4]);
      if (meets) visit(e.child);
    }
  }
};

template <class Index>
void run_round(Index& index, const round_draws& r, checksum& sum) {
  if (r.update)
    index.update(r.id, r.a, r.b);
  else
    index.remove(r.id);
  index.visit_box(r.query_lo, r.query_hi, [&](uint32_t id) { sum.add(id); });
}

template <class Index>
void stress_rounds(benchmark::State& state, Index& index, checksum& result) {
  for (auto _ : state) {
    state.PauseTiming();
    srand(2024);
    checksum ignored;
    for (int i = 0; i < warm_rounds; ++i) run_round(index, draw_round(), ignored);
    // The draws are made before the clock runs: both sides time only their
    // own work.
    std::vector<round_draws> rounds(timed_rounds);
    for (round_draws& r : rounds) r = draw_round();
    checksum sum;
    state.ResumeTiming();
    for (const round_draws& r : rounds) run_round(index, r, sum);
    benchmark::DoNotOptimize(sum);
    result = sum;
  }
  state.SetItemsProcessed(state.iterations() * timed_rounds);
}

void stress_ruvade(benchmark::State& state) {
  dynamic_rtree index;
  index.init(vector3d(-world, -world, -world), vector3d(world, world, world));
  stress_rounds(state, index, tree_sum);
  state.counters["filed"] = static_cast<double>(index.size());
  // The tree's shape after the rounds: its height and node count.
  const rtree_tree* t = index.tree();
  uint32_t nodes = 0;
  std::vector<std::pair<const rtree_node*, int32_t>> open{{t->root, 0}};
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    ++nodes;
    if (depth < t->height)
      for (uint32_t i = 0; i < rtree_node_used_count(node); ++i)
        open.push_back({rtree_child_node(t, node->entry[i].child), depth + 1});
  }
  state.counters["nodes"] = nodes;
  state.counters["height"] = t->height;
}

void stress_box_list(benchmark::State& state) {
  box_list list;
  stress_rounds(state, list, list_sum);
}

BENCHMARK(stress_ruvade)->Name("stress_rounds_with_box_queries/ruvade")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(stress_box_list)
    ->Name("stress_rounds_with_box_queries/box_list")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench_ratio_main(argc, argv, {"box_list"});
  if (!(tree_sum == list_sum)) {
    std::printf("the tree and the box list answered differently: %llu hits against %llu\n",
                static_cast<unsigned long long>(tree_sum.count), static_cast<unsigned long long>(list_sum.count));
    return 1;
  }
  std::printf("identical answers: %llu hits over %d queries\n", static_cast<unsigned long long>(tree_sum.count),
              timed_rounds);
  return status;
}
