// The cell A* search on generated floors of 500, 2000, 2047 and 3000 cells,
// 1000 random pairs each, against two Dijkstra searches over the same
// cells, passability and step costs in the same run (one with a binary heap,
// one brute force that scans every cell for the next to settle); the A* search keeping
// its node state in the cells (the main thread's way) and in its node table
// (the way of searches on job workers). Before timing, every pair's route is
// checked: A*'s cost at most the Dijkstra optimum plus the bound that the
// estimate's target allows (it is the goal cell's centroid here, so only
// the fast length's error), and both node modes giving the same route.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/search/cell_route_oracle_test_support.h"
#include "ai/pathfinding/search/navmesh_astar_search.h"
#include "bench_ratio.h"
#include "core/jobs/job_section.h"

#ifdef BENCH_HAVE_DETOUR
#include "detour_floor.h"
#endif

namespace {

constexpr int pair_count = 1000;

// A floor of `cells` cells (an odd count drops the last cell of the next
// even floor), loaded and bound in a region of the kit.
struct floor_world {
  explicit floor_world(uint32_t cells) {
    r = kit.add("bench_floor");
    qp_navmesh m = qp_large_floor(cells + (cells & 1u), kit.at(r).name_hash, 0);
    if ((cells & 1u) != 0) {
      m.cells.pop_back();
      for (qp_cell& c : m.cells)
        for (uint32_t& n : c.neighbor)
          if (n == cells) n = 0xFFFFFFFFu;
    }
    qp_compute_bounds(m);
    source = m;
    qp_graph g;
    g.navmeshes = {m};
    graph = kit.load_and_bind(g, r);
    mesh = graph->get_navmesh(0);
    first = mesh->cells[0];
    for (uint32_t i = 0; i < mesh->cell_count(); ++i)
      if (mesh->cells[i] != first + i) std::abort();  // the oracle indexes cells by their place in the image
    std::mt19937 random(17);
    std::uniform_int_distribution<int32_t> pick(0, static_cast<int32_t>(mesh->cell_count()) - 1);
    for (int i = 0; i < pair_count; ++i) pairs.emplace_back(get_cell(mesh, pick(random)), get_cell(mesh, pick(random)));
  }
  qp_navmesh source;  // the triangles the image was written from
  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
  navmesh* mesh = nullptr;
  navmesh_cell* first = nullptr;
  std::vector<std::pair<navmesh_cell*, navmesh_cell*>> pairs;
};

floor_world& world_of(uint32_t cells) {
  static std::map<uint32_t, std::unique_ptr<floor_world>> worlds;
  std::unique_ptr<floor_world>& w = worlds[cells];
  if (w == nullptr) w = std::make_unique<floor_world>(cells);
  return *w;
}

vector3d centroid_of(const navmesh_cell* c) {
  vector3d v;
  cell_centroid(c, &v);
  return v;
}

// Dijkstra by cell index: costs and a settled mark in arrays, a binary heap
// with stale entries skipped.
class dijkstra {
 public:
  explicit dijkstra(const floor_world& w) : w_(w), cost_(w.mesh->cell_count()), settled_(w.mesh->cell_count()) {}

  double search(const navmesh_cell* start, const navmesh_cell* goal) {
    std::fill(cost_.begin(), cost_.end(), DBL_MAX);
    std::fill(settled_.begin(), settled_.end(), 0);
    using item = std::pair<double, uint32_t>;
    std::priority_queue<item, std::vector<item>, std::greater<>> open;
    const uint32_t s = index(start), g = index(goal);
    cost_[s] = 0.0;
    open.push({0.0, s});
    while (!open.empty()) {
      const auto [c, u] = open.top();
      open.pop();
      if (settled_[u] != 0) continue;
      settled_[u] = 1;
      ++settles;
      if (u == g) return c;
      const navmesh_cell* cell = w_.first + u;
      for (const navmesh_cell* n : cell->neighbor) {
        if (n == nullptr || !n->usable() || !cell_passable(n, 0)) continue;
        const uint32_t v = index(n);
        if (settled_[v] != 0) continue;
        const double next = c + static_cast<double>(cell_centroid_distance(cell, n));
        if (next < cost_[v]) {
          cost_[v] = next;
          open.push({next, v});
        }
      }
    }
    return -1.0;
  }
  uint64_t settles = 0;

 private:
  uint32_t index(const navmesh_cell* c) const { return static_cast<uint32_t>(c - w_.first); }
  const floor_world& w_;
  std::vector<double> cost_;
  std::vector<char> settled_;
};

// The brute-force form: no queue at all, each step scans every cell for the
// cheapest one not yet settled (O(cells^2) a search).
class dijkstra_scan {
 public:
  explicit dijkstra_scan(const floor_world& w) : w_(w), cost_(w.mesh->cell_count()), settled_(w.mesh->cell_count()) {}

  double search(const navmesh_cell* start, const navmesh_cell* goal) {
    std::fill(cost_.begin(), cost_.end(), DBL_MAX);
    std::fill(settled_.begin(), settled_.end(), 0);
    const uint32_t n = static_cast<uint32_t>(cost_.size());
    const uint32_t g = static_cast<uint32_t>(goal - w_.first);
    cost_[static_cast<uint32_t>(start - w_.first)] = 0.0;
    for (;;) {
      uint32_t u = n;
      double best = DBL_MAX;
      for (uint32_t i = 0; i < n; ++i)
        if (settled_[i] == 0 && cost_[i] < best) best = cost_[u = i];
      if (u == n) return -1.0;
      settled_[u] = 1;
      if (u == g) return best;
      const navmesh_cell* cell = w_.first + u;
      for (const navmesh_cell* nb : cell->neighbor) {
        if (nb == nullptr || !nb->usable() || !cell_passable(nb, 0)) continue;
        const uint32_t v = static_cast<uint32_t>(nb - w_.first);
        if (settled_[v] != 0) continue;
        const double next = best + static_cast<double>(cell_centroid_distance(cell, nb));
        if (next < cost_[v]) cost_[v] = next;
      }
    }
  }

 private:
  const floor_world& w_;
  std::vector<double> cost_;
  std::vector<char> settled_;
};

// Checks every pair once: the routes of both node modes equal, their cost
// within the bound of the optimum. Counts what fails.
struct route_check {
  int worse = 0, differing = 0, not_found = 0;
};
route_check check_routes(floor_world& w) {
  route_check out;
  dijkstra oracle(w);
  for (const auto& [a, b] : w.pairs) {
    pf_cell_astar_search_record fields;
    fields.begin(a, b, 0, centroid_of(b), false);
    fields.run(0);
    std::vector<void*> route = fields.result;
    jq_open_section();
    pf_cell_astar_search_record table;
    table.begin(a, b, 0, centroid_of(b), false);
    table.run(0);
    jq_close_section();
    if (fields.found == 0) {
      ++out.not_found;
      continue;
    }
    if (table.result != route) ++out.differing;
    const double optimum = oracle.search(a, b);
    if (cell_route_oracle::route_cost(route) > optimum * 1.002 + 1e-4) ++out.worse;
  }
  return out;
}

void cell_astar(benchmark::State& state, uint32_t cells, bool table) {
  floor_world& w = world_of(cells);
  const route_check check = check_routes(w);
  pf_cell_astar_search_record s;
  uint64_t pops = 0, overflows = 0;
  if (table) jq_open_section();
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) {
      s.begin(a, b, 0, centroid_of(b), false);
      s.run(0);
      pops += s.pop_count;
      overflows += s.overflow_count != 0 ? 1 : 0;
      benchmark::DoNotOptimize(s.result.data());
    }
  }
  if (table) jq_close_section();
  const double n = static_cast<double>(state.iterations()) * pair_count;
  state.counters["pops"] = static_cast<double>(pops) / n;
  state.counters["overflowed"] = static_cast<double>(overflows) / n;
  state.counters["worse_than_bound"] = check.worse;
  state.counters["modes_differ"] = check.differing;
  state.counters["not_found"] = check.not_found;
}

void cell_dijkstra(benchmark::State& state, uint32_t cells) {
  floor_world& w = world_of(cells);
  dijkstra oracle(w);
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) benchmark::DoNotOptimize(oracle.search(a, b));
  }
  state.counters["settles"] = static_cast<double>(oracle.settles) / (static_cast<double>(state.iterations()) * pair_count);
}

void cell_dijkstra_scan(benchmark::State& state, uint32_t cells) {
  floor_world& w = world_of(cells);
  dijkstra_scan oracle(w);
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) benchmark::DoNotOptimize(oracle.search(a, b));
  }
}

#ifdef BENCH_HAVE_DETOUR
// The reference: Detour's findPath on one tile built from the same
// triangles, between the same cells' polygons, from centroid to centroid.
int detour_search(detour_floor& d, const floor_world& w, const navmesh_cell* a, const navmesh_cell* b) {
  return d.search(static_cast<uint32_t>(a - w.first), static_cast<uint32_t>(b - w.first), centroid_of(a),
                  centroid_of(b));
}

void cell_detour(benchmark::State& state, uint32_t cells) {
  floor_world& w = world_of(cells);
  auto detour = std::make_unique<detour_floor>(w.source);
  if (!detour->ok()) {
    state.SkipWithError("Detour would not build the floor");
    return;
  }
  uint64_t found = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : w.pairs) found += detour_search(*detour, w, a, b) > 0 ? 1 : 0;
  }
  state.counters["found"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * pair_count);
}
#endif

void register_all() {
  for (uint32_t cells : {500u, 2000u, 2047u, 3000u}) {
    const std::string size = std::to_string(cells) + "_cells_1000_pairs";
    benchmark::RegisterBenchmark(("cell_astar/ruvade/" + size).c_str(),
                                 [cells](benchmark::State& s) { cell_astar(s, cells, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("cell_astar/table/" + size).c_str(),
                                 [cells](benchmark::State& s) { cell_astar(s, cells, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("cell_astar/dijkstra/" + size).c_str(),
                                 [cells](benchmark::State& s) { cell_dijkstra(s, cells); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("cell_astar/dijkstra_scan/" + size).c_str(),
                                 [cells](benchmark::State& s) { cell_dijkstra_scan(s, cells); })
        ->Unit(benchmark::kMillisecond);
#ifdef BENCH_HAVE_DETOUR
    benchmark::RegisterBenchmark(("cell_astar/detour/" + size).c_str(),
                                 [cells](benchmark::State& s) { cell_detour(s, cells); })
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  return bench_ratio_main(argc, argv, {"dijkstra", "dijkstra_scan", "table", "detour"});
}
