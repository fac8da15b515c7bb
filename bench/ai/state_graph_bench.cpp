// A state machine finds the node of each exit's target by name. Our look-up
// (the node index the graph builds when it loads) against a hash map of the
// same nodes, both asked for every name of a 200-node graph in a shuffled
// order; the graph's binary search over its sorted node array, which the
// index stands in for, is shown beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "ai/data/state_graph.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_values.h"

namespace {

constexpr int node_count = 200;

struct loaded_graph {
  loaded_graph() {
    bind_param_mash_classes();
    register_mash_classes();
    state_graph_desc desc;
    std::mt19937 rng(7);
    for (int i = 0; i < node_count; ++i) {
      state_graph_node_desc n;
      n.name = compute_string_hash(("state_" + std::to_string(i)).c_str());
      n.class_hash = static_cast<uint32_t>(rng());
      desc.nodes.push_back(n);
      names.push_back(n.name);
    }
    buffer = new fixture_buffer(state_graph_image(desc));
    mash_info info(2, buffer->data(), buffer->size(), true);
    graph = reinterpret_cast<state_graph*>(info.take(0, 4, sizeof(state_graph)));
    graph->unmash(info, nullptr, 0);
    graph->post_load();
    for (state_graph_node* node : graph->nodes) by_name[node->name] = node;
    std::shuffle(names.begin(), names.end(), rng);
  }
  fixture_buffer* buffer;
  state_graph* graph;
  std::vector<uint32_t> names;
  std::unordered_map<uint32_t, state_graph_node*> by_name;
};

loaded_graph& fixture() {
  static loaded_graph g;
  return g;
}

void find_node_ruvade(benchmark::State& state) {
  loaded_graph& g = fixture();
  for (auto _ : state)
    for (uint32_t name : g.names) benchmark::DoNotOptimize(g.graph->find_node(name));
  state.SetItemsProcessed(state.iterations() * node_count);
}

void find_node_binary_search(benchmark::State& state) {
  loaded_graph& g = fixture();
  for (auto _ : state)
    for (uint32_t name : g.names) benchmark::DoNotOptimize(g.graph->search_nodes(name));
  state.SetItemsProcessed(state.iterations() * node_count);
}

void find_node_unordered_map(benchmark::State& state) {
  loaded_graph& g = fixture();
  for (auto _ : state)
    for (uint32_t name : g.names) {
      auto it = g.by_name.find(name);
      benchmark::DoNotOptimize(it == g.by_name.end() ? nullptr : it->second);
    }
  state.SetItemsProcessed(state.iterations() * node_count);
}

}  // namespace

BENCHMARK(find_node_ruvade)->Name("state_graph_find_node/ruvade/200_nodes");
BENCHMARK(find_node_unordered_map)->Name("state_graph_find_node/unordered_map/200_nodes");
BENCHMARK(find_node_binary_search)->Name("state_graph_find_node/binary_search/200_nodes");

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"unordered_map", "binary_search"}); }
