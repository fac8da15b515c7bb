// The skills page's upgrade tree: Init (the forest built from the upgrade
// store, numbered and laid out) and the first positions and connectors, for
// 150 upgrades in two shapes, against a memoised layout of the same graph
// that visits every node once.
//
// The realistic shape: twelve chains of about a dozen upgrades (six
// categories by two suits), each upgrade needing the one above it and every
// fifth also the one two above (a few diamonds). The diamond-heavy shape:
// every upgrade below the first two rows needs both of the two above it, so
// the number of paths down a chain grows as the Fibonacci numbers and a walk
// that treats the graph as a tree visits a node once per path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_object.h"
#include "ui/pause/upgrade_tree/upgrade_tree.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

constexpr int32_t count = 150;
constexpr int32_t lanes = 12;  // six categories by two suits

upgrades_writer tree_list(bool diamonds) {
  upgrades_writer w;
  for (int32_t i = 0; i < count; ++i) {
    upgrade_entry e;
    e.name = "UPGRADE_" + std::to_string(i);
    e.kind = (i / 6) % 2;  // lane i % 12 keeps one suit and one category
    e.node_slot = i % 6;
    e.cost = 100.0f;
    e.track_order = i;
    if (i >= lanes) e.prerequisites.push_back(i - lanes);
    if (i >= 2 * lanes && (diamonds || i % 5 == 0)) e.prerequisites.push_back(i - 2 * lanes);
    w.upgrades.push_back(e);
  }
  return w;
}

struct scene {
  std::unique_ptr<fixture_buffer> bytes;
  rpg_upgrades* list = nullptr;
  upgrade_manager store;

  explicit scene(bool diamonds) {
    bytes = std::make_unique<fixture_buffer>(tree_list(diamonds).finish());
    list = mash_fixup_resource<rpg_upgrades>(bytes->data(), bytes->size());
    if (list == nullptr) {
      std::fprintf(stderr, "upgrade_tree_bench: the upgrade list did not load\n");
      std::abort();
    }
    store.load_from(list, "docks");
    g_upgrade_manager = &store;
  }
  ~scene() {
    g_upgrade_manager = nullptr;
    store.clear();
    list->release_members();
  }
};

// The same forest with every node visited once: children kept by sort key,
// spans memoised, each node placed at its first visit.
struct memo_forest {
  struct node {
    int32_t upgrade = -1, suit = 0, key = -1;
    std::vector<int32_t> children;
    int32_t span = -1, depth = -1, row = -1, column = -1;
    float x = 0.0f, y = 0.0f;
  };
  std::vector<node> nodes;  // the twelve roots first
  std::vector<float> segments;

  void add_child(int32_t parent, int32_t child) {
    std::vector<int32_t>& c = nodes[parent].children;
    if (std::find(c.begin(), c.end(), child) != c.end()) return;
    auto at = std::find_if(c.begin(), c.end(), [&](int32_t o) { return nodes[o].key > nodes[child].key; });
    c.insert(at, child);
  }
  int32_t span(int32_t n) {
    node& d = nodes[n];
    if (d.span >= 0) return d.span;
    int32_t s = 0;
    for (int32_t c : d.children) {
      const int32_t cs = span(c);
      s += cs % 2 == 0 ? cs + 1 : cs;
    }
    return d.span = d.children.empty() ? 1 : s;
  }
  void place(int32_t n, int32_t depth, int32_t row, int32_t column) {
    node& d = nodes[n];
    if (d.depth >= 0) return;
    d.depth = depth;
    d.row = row;
    d.column = column;
    d.x = column > 0 ? float(column - 1) * 33.0f + 15.0f : 0.0f;
    d.y = float(row) * (column > 0 ? 14.7f : 19.5f);
    int32_t next = row;
    for (int32_t c : d.children) {
      place(c, depth + 1, next, column + 1);
      next += span(c);
    }
  }
  void build(const upgrade_manager& store) {
    nodes.assign(12, node{});
    for (int32_t k = 0; k < 12; ++k) nodes[k].suit = k / 6;
    const int32_t n = store.get_upgrade_count();
    std::vector<int32_t> by_index(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      node d;
      d.upgrade = i;
      d.suit = store.get_kind(i);
      d.key = store.get_display_order(i);
      by_index[i] = static_cast<int32_t>(nodes.size());
      nodes.push_back(d);
    }
    // The dependants of each upgrade from one pass over the prerequisites.
    std::vector<std::vector<int32_t>> dependents(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      const rpg_upgrade* r = store.upgrades[static_cast<size_t>(j)];
      for (uint32_t k = 0; k < r->prerequisites.count; ++k) dependents[r->prerequisites.data[k]].push_back(j);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t me = by_index[i];
      for (int32_t d : dependents[i])
        if (nodes[by_index[d]].suit == nodes[me].suit) add_child(me, by_index[d]);
      if (store.get_prerequisite_count(i) == 0) add_child(nodes[me].suit * 6 + store.get_node_slot(i), me);
    }
    for (int32_t k = 0; k < 12; ++k) place(k, 0, k % 6, 0);
    segments.clear();
    for (const node& p : nodes)
      for (int32_t c : p.children) {
        const float sx = p.x + (p.column == 0 ? -7.5f : 10.0f), cx = nodes[c].x - 10.0f;
        const float mid = sx + (cx - sx) * 0.5f;
        segments.insert(segments.end(), {sx, p.y, mid, p.y, mid, nodes[c].y, cx, nodes[c].y});
      }
  }
};

void BM_tree(benchmark::State& state) {
  scene s(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<IGO3DUpgradeTreeWidget>();
    tree->page = 0;
    state.ResumeTiming();
    tree->Init();
    tree->ChooseRoot(0);
    tree->Update(0.0f);
    benchmark::DoNotOptimize(tree->segments.data());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_tree)->Name("upgrade_tree/ruvade/realistic")->Arg(0);
BENCHMARK(BM_tree)->Name("upgrade_tree/ruvade/diamonds")->Arg(1);

void BM_memo(benchmark::State& state) {
  scene s(state.range(0) != 0);
  for (auto _ : state) {
    memo_forest f;
    f.build(s.store);
    benchmark::DoNotOptimize(f.segments.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_memo)->Name("upgrade_tree/memoised/realistic")->Arg(0);
BENCHMARK(BM_memo)->Name("upgrade_tree/memoised/diamonds")->Arg(1);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"memoised"}); }
