// The skills page's upgrade tree: Init (the forest built from the upgrade
// store, numbered and laid out) and the first positions and connectors, for
// 150 upgrades in two shapes.
//
// The realistic shape: twelve chains of about a dozen upgrades (six
// categories by two suits), each upgrade needing the one above it and every
// fifth also the one two above (a few diamonds). The diamond-heavy shape:
// every upgrade below the first two rows needs both of the two above it, so
// the number of paths down a chain grows as the Fibonacci numbers and a walk
// that treats the graph as a tree visits a node once per path.
//
// The tree's results are those of walks that visit a shared node once per
// path: its depth and row are those of its last visit, its column the
// right-most of its visits, the level numbering counts every visit, and the
// connectors are drawn once per path (a shared subtree's lines again under
// each parent). So the floor does those walks per path too, in their
// cheapest form: the nodes in one array, children as indexes, no null
// entries, no walk caps, no checks the data cannot fail. The walks whose
// result does not depend on the number of visits (the greatest depth, the
// expanded marks, the positions, the loop check when linking) visit each
// node once in the floor. The memoised layout, every node visited and
// placed once and every link drawn once, is a contrast: it gives a
// different tree (first-visit rows and columns, no repeated lines).
//
//   upgrade_tree/ruvade/<shape>    the widget's Init, ChooseRoot(0), Update
//   upgrade_tree/floor/<shape>     the same walks per path, in plain arrays
//   upgrade_tree/memoised/<shape>  one visit per node (contrast)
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


// The floor: the widget's required walks in their cheapest form (see the
// header comment), producing the same depths, orders, rows, columns,
// positions and connector segments.
struct floor_forest {
  struct node {
    int32_t upgrade = -1, suit = 0, key = -1;
    std::vector<int32_t> children;
    int32_t depth = -1, order = -1, row = -1, column = -1;
    int32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
    int32_t span = -1;
    uint32_t seen = 0;
    bool expanded = false, first_column = false;
    float x = -1.0f, y = -1.0f;
  };
  std::vector<node> nodes;  // the twelve roots first
  std::vector<upgrade_link_segment> segments;
  uint32_t stamp = 0;

  void add_child(int32_t parent, int32_t child) {
    std::vector<int32_t>& c = nodes[parent].children;
    if (std::find(c.begin(), c.end(), child) != c.end()) return;
    const int32_t key = nodes[child].key;
    auto at = std::find_if(c.begin(), c.end(), [&](int32_t o) { return nodes[o].key > key; });
    c.insert(at, child);
  }
  // Whether `target` lies below `from` (each node looked at once).
  bool reaches(int32_t from, int32_t target) {
    node& d = nodes[from];
    if (from == target) return true;
    if (d.seen == stamp) return false;
    d.seen = stamp;
    for (int32_t c : d.children)
      if (reaches(c, target)) return true;
    return false;
  }
  void set_depth(int32_t n, int32_t d) {
    nodes[n].depth = d;
    for (int32_t c : nodes[n].children) set_depth(c, d + 1);
  }
  int32_t max_depth(int32_t n) {
    node& d = nodes[n];
    d.seen = stamp;
    int32_t m = d.depth;
    for (int32_t c : d.children)
      if (nodes[c].seen != stamp) m = std::max(m, max_depth(c));
    return m;
  }
  int32_t number_level(int32_t n, int32_t level, int32_t counter) {
    node& d = nodes[n];
    if (level < d.depth) return counter;
    if (level == d.depth) {
      d.order = counter;
      return counter + 1;
    }
    for (int32_t c : d.children) counter = number_level(c, level, counter);
    return counter;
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
  int32_t layout(int32_t n, int32_t r, int32_t c) {
    node& d = nodes[n];
    d.column = d.first_col = d.last_col = std::max(c, d.column);
    int32_t h = d.children.empty() ? 1 : 0;
    for (int32_t ch : d.children) h += span(ch);
    d.row = d.first_row = d.last_row = r;
    int32_t next = r;
    for (int32_t ch : d.children) {
      next += layout(ch, next, d.column + 1);
      const node& k = nodes[ch];
      d.first_row = std::min(d.first_row, k.first_row);
      d.last_row = std::max(d.last_row, k.last_row);
      d.first_col = std::min(d.first_col, k.first_col);
      d.last_col = std::max(d.last_col, k.last_col);
    }
    return h;
  }
  void set_expanded(int32_t n, bool on) {
    node& d = nodes[n];
    d.seen = stamp;
    d.expanded = on;
    for (int32_t c : d.children)
      if (nodes[c].seen != stamp) set_expanded(c, on);
  }
  void set_position(int32_t n, float x0, float y0) {
    node& d = nodes[n];
    d.seen = stamp;
    if (d.column > 0) {
      d.x = static_cast<float>(double(float(d.column - 1)) * double(33.0f) + double(15.0f) + x0);
      d.y = static_cast<float>(double(float(d.row)) * double(14.7f) + y0);
    } else {
      d.x = x0;
      d.y = static_cast<float>(double(float(d.row)) * double(19.5f) + y0);
    }
    d.first_column = d.column == 0;
    for (int32_t c : d.children)
      if (nodes[c].seen != stamp) set_position(c, x0, y0);
  }
  void add_segments(int32_t n) {
    const node& p = nodes[n];
    const float sx = static_cast<float>(p.first_column ? double(p.x) - 7.5 : double(p.x) + 10.0);
    for (int32_t c : p.children) {
      const float cx = static_cast<float>(double(nodes[c].x) - 10.0), cy = nodes[c].y;
      const float mid = static_cast<float>(double(sx) + (double(cx) - double(sx)) * 0.5);
      segments.push_back({sx, p.y, mid, p.y});
      segments.push_back({mid, cy, cx, cy});
      if (cy != p.y) segments.push_back({mid, p.y, mid, cy});
    }
    for (int32_t c : p.children) add_segments(c);
  }
  void link(int32_t parent, int32_t child) {
    ++stamp;
    if (!reaches(child, parent)) add_child(parent, child);
  }
  // (x0, y0): the widget's own position, about which the nodes are placed.
  void build(const upgrade_manager& store, float x0, float y0) {
    nodes.assign(12, node{});
    for (int32_t k = 0; k < 12; ++k) nodes[k].suit = k / 6;
    const int32_t n = store.get_upgrade_count();
    nodes.reserve(12 + static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      node d;
      d.upgrade = i;
      d.suit = store.get_kind(i);
      d.key = store.get_display_order(i);
      nodes.push_back(d);
    }
    std::vector<std::vector<int32_t>> dependents(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      const rpg_upgrade* r = store.upgrades[static_cast<size_t>(j)];
      for (uint32_t k = 0; k < r->prerequisites.count; ++k) dependents[r->prerequisites.data[k]].push_back(j);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t me = 12 + i;
      for (int32_t d : dependents[i])
        if (nodes[12 + d].suit == nodes[me].suit) link(me, 12 + d);
      if (store.get_prerequisite_count(i) == 0) add_child(nodes[me].suit * 6 + store.get_node_slot(i), me);
    }
    // No upgrade here is marked to be shown under its category, so moving
    // the marked ones has nothing to do.
    for (int32_t k = 0; k < 12; ++k) {
      set_depth(k, 0);
      ++stamp;
      const int32_t deepest = max_depth(k);
      int32_t counter = 0;
      for (int32_t level = 0; level <= deepest; ++level) counter = number_level(k, level, counter);
    }
    for (int32_t k = 0; k < 12; ++k) layout(k, 0, 0);
    // ChooseRoot(0): every tree folded, the first root's unfolded.
    ++stamp;
    for (int32_t k = 0; k < 12; ++k) set_expanded(k, false);
    ++stamp;
    set_expanded(0, true);
    // Update: the roots' rows, every position, the first root's connectors.
    ++stamp;
    for (int32_t k = 0; k < 12; ++k) {
      nodes[k].row = k % 6;
      set_position(k, x0, y0);
    }
    segments.clear();
    add_segments(0);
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
// The floor gives the widget's tree: the same depths, orders, rows,
// columns and positions of every upgrade, and the same connector segments.
void check_floor_matches(const upgrade_manager& store) {
  IGO3DUpgradeTreeWidget tree;
  tree.page = 0;
  tree.Init();
  tree.ChooseRoot(0);
  tree.Update(0.0f);
  floor_forest f;
  f.build(store, tree.GetX(), tree.GetY());
  bool same = tree.segments.size() == f.segments.size() && tree.nodes.size() == f.nodes.size();
  for (size_t i = 0; same && i < f.segments.size(); ++i) {
    const upgrade_link_segment &a = tree.segments[i], &b = f.segments[i];
    same = a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
  }
  for (size_t i = 12; same && i < f.nodes.size(); ++i) {
    const UpgradeTreeNode& a = *tree.nodes[i];
    const floor_forest::node& b = f.nodes[i];
    same = a.depth == b.depth && a.order == b.order && a.row == b.row && a.column == b.column && a.x == b.x &&
           a.y == b.y && a.first_row == b.first_row && a.last_row == b.last_row && a.last_col == b.last_col &&
           a.expanded == b.expanded;
  }
  if (!same) {
    std::fprintf(stderr, "upgrade_tree_bench: the floor's tree differs from the widget's\n");
    std::abort();
  }
}

void BM_floor(benchmark::State& state) {
  scene s(state.range(0) != 0);
  check_floor_matches(s.store);
  float x0, y0;
  {
    IGO3DUpgradeTreeWidget probe;
    x0 = probe.GetX();
    y0 = probe.GetY();
  }
  for (auto _ : state) {
    floor_forest f;
    f.build(s.store, x0, y0);
    benchmark::DoNotOptimize(f.segments.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_floor)->Name("upgrade_tree/floor/realistic")->Arg(0);
BENCHMARK(BM_floor)->Name("upgrade_tree/floor/diamonds")->Arg(1);

BENCHMARK(BM_memo)->Name("upgrade_tree/memoised/realistic")->Arg(0);
BENCHMARK(BM_memo)->Name("upgrade_tree/memoised/diamonds")->Arg(1);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor", "memoised"}); }
