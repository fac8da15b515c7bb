// path_search_run on a generated 2,000-node path graph against a textbook A*
// with std::priority_queue over the same graph (the same step costs and the
// same estimate), in the same run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/graphs/path_object.h"
#include "ai/pathfinding/graphs/path_search.h"
#include "bench_ratio.h"

namespace {

// Builds one fixed-seed graph and one fixed list of 16 searches, then times the engine's search
// and a plain A* over them. Each benchmark makes its own copy of both before its timed loop, and
// equal seeds keep the two workloads alike. Node numbers run row by row, so the graph, the search
// pairs and the textbook arrays all rely on index = row * columns + column. Each benchmark also
// reports how many routes it found per iteration, which shows whether the two agree on what is
// reachable.
constexpr int columns = 50;
constexpr int rows = 40;  // 2,000 nodes

// A jittered grid of rooftop points, each joined both ways to its right and
// lower neighbours and, now and then, across a diagonal; a step costs its
// length squared.
path_graph_writer generated_graph() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::uniform_real_distribution<float> height(0.0f, 2.0f);
  std::bernoulli_distribution diagonal(0.3);
  path_graph_writer w;
  w.name = "bench_roofs";
  // The order of these loops fixes the numbering: row 2, column 3 becomes node 2 * 50 + 3 = 103,
  // which the joins below count on.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      w.add_node(static_cast<float>(c) * 4.0f + jitter(random), height(random),
                 static_cast<float>(r) * 4.0f + jitter(random));
  // Needs both nodes added already, since the length comes from their stored positions. The second
  // factor of 1 leaves the product of the two factors equal to the length.
  auto join = [&](int a, int b) {
    const path_graph_writer::node& p = w.nodes[static_cast<size_t>(a)];
    const path_graph_writer::node& q = w.nodes[static_cast<size_t>(b)];
    const float length = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      const int16_t e = w.add_edge(static_cast<int16_t>(from), static_cast<int16_t>(to), 0xFF);
      w.edges[static_cast<size_t>(e)].cost_factors[0] = length;
      w.edges[static_cast<size_t>(e)].cost_factors[1] = 1.0f;
    }
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int at = r * columns + c;
      if (c + 1 < columns) join(at, at + 1);
      if (r + 1 < rows) join(at, at + columns);
      // The bounds are tested before the draw, so the last row and column use up no random
      // numbers; changing that order would give a different graph from the same seed.
      if (c + 1 < columns && r + 1 < rows && diagonal(random)) join(at, at + columns + 1);
    }
  }
  return w;
}

// The searches of one iteration: corner to corner, and pairs drawn once.
std::vector<std::pair<int, int>> search_pairs() {
  // The two fixed pairs are the grid's diagonals, 0 to 1999 and 49 to 1950. The 14 drawn ones may
  // repeat or have equal ends.
  std::vector<std::pair<int, int>> pairs = {{0, rows * columns - 1}, {columns - 1, (rows - 1) * columns}};
  std::mt19937 random(3);
  std::uniform_int_distribution<int> node(0, rows * columns - 1);
  while (pairs.size() < 16) pairs.emplace_back(node(random), node(random));
  return pairs;
}

// Left squared so that the estimate is in the same unit as a step's cost.
float squared(const vector3d& a, const vector3d& b) {
  return vector3d_length_squared(vector3d(a.x - b.x, a.y - b.y, a.z - b.z));
}

// The textbook search: g, parent and closed arrays by node index, the open
// list a priority queue with stale entries skipped when they come up.
class textbook_astar {
 public:
  explicit textbook_astar(const path_graph& graph)
      : graph_(graph), g_(graph.nodes.count), parent_(graph.nodes.count), closed_(graph.nodes.count) {}

  bool search(int start, int goal, std::vector<int>* route) {
    // The arrays are reused between searches, so each call must reset them; that work is part of
    // the measured time.
    std::fill(g_.begin(), g_.end(), FLT_MAX);
    std::fill(parent_.begin(), parent_.end(), -1);
    std::fill(closed_.begin(), closed_.end(), 0);
    using item = std::pair<float, int>;
    // std::greater puts the smallest estimated total on top; equal totals come out by lower node
    // index.
    std::priority_queue<item, std::vector<item>, std::greater<item>> open;
    const vector3d& target = graph_.nodes.data[goal]->position;
    g_[start] = 0.0f;
    open.emplace(squared(graph_.nodes.data[start]->position, target), start);
    while (!open.empty()) {
      const int u = open.top().second;
      open.pop();
      // A node is queued again whenever its cost improves. Its cheapest entry comes up first and
      // closes it, and later ones end here.
      if (closed_[u] != 0) continue;
      closed_[u] = 1;
      if (u == goal) {
        route->clear();
        // The start keeps parent -1, which ends the walk. The route is therefore stored goal
        // first, and holds one node when start and goal are the same.
        for (int at = goal; at != -1; at = parent_[at]) route->push_back(at);
        return true;
      }
      const path_graph_node* node = graph_.nodes.data[u];
      for (int16_t e : node->edges) {
        const path_graph_edge* edge = graph_.edges.data[e];
        // Takes whichever end is not the current node, so the edge's direction doesn't matter
        // here. A negative end must be skipped before it is used as an index.
        const int v = edge->nodes[0] == u ? edge->nodes[1] : edge->nodes[0];
        if (v < 0 || closed_[v] != 0) continue;
        const float ab = edge->cost_factors[0] * edge->cost_factors[1];
        // A step of length 4 with second factor 1 adds 4 * 4 = 16.
        const float g = g_[u] + ab * ab;
        if (g < g_[v]) {
          g_[v] = g;
          parent_[v] = u;
          open.emplace(g + squared(graph_.nodes.data[v]->position, target), v);
        }
      }
    }
    // Reached when the open list runs dry; the caller's route keeps its earlier contents.
    return false;
  }

 private:
  // Held by reference, so the graph must outlive the searcher.
  const path_graph& graph_;
  std::vector<float> g_;
  std::vector<int> parent_;
  std::vector<char> closed_;
};

void path_search_ruvade(benchmark::State& state) {
  loaded_graph g(generated_graph());
  const auto pairs = search_pairs();
  path search;
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : pairs) {
      found += path_search_run(g.graph, g.node(from), g.node(to), &search, 0, mString()) ? 1 : 0;
      benchmark::DoNotOptimize(search.result_route.data());
    }
  }
  // An average per iteration: 16 means that every pair had a route.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void path_search_textbook(benchmark::State& state) {
  loaded_graph g(generated_graph());
  const auto pairs = search_pairs();
  // Made once, so allocating the per-node arrays stays out of the timing.
  textbook_astar search(*g.graph);
  std::vector<int> route;
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : pairs) {
      found += search.search(from, to, &route) ? 1 : 0;
      benchmark::DoNotOptimize(route.data());
    }
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(path_search_ruvade)->Name("path_search/ruvade/16_searches_2000_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(path_search_textbook)->Name("path_search/textbook/16_searches_2000_nodes")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"textbook"}); }
