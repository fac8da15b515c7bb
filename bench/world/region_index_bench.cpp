// A district's index from its name over a full table of 800 districts: the
// region table's name tree (hash of the text, then the tree) against a hash
// map from the same hashes, 10^6 look-ups per iteration in a fixed shuffled
// order, one in eight of a name that is not there.
// References: "floor", the hash and a walk of the table's own balanced tree
// written out inline (the lookup must go through the name tree, whose nodes
// reach their keys through a pointer: two dependent loads a level); the hash
// map, a contrast that walks no tree. Goal: 1.5x the floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/regions/region_name_tree.h"

namespace {

constexpr uint32_t lookups = 1000000;

struct names_fixture {
  names_fixture() {
    std::vector<uint8_t> bytes = district_grid(40, 20, 10.0f, 10.0f, "district").build();
    district_graph graph;
    district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "bench");
    table = std::make_unique<region_table>(graph);
    set_world_region_table(table.get());
    for (size_t i = 0; i < table->regions.size(); ++i) names.push_back(table->regions[i]->name.c_str());
    for (int i = 0; i < 100; ++i) names.push_back("absent_" + std::to_string(i));
    uint32_t state = 1;
    for (uint32_t i = 0; i < lookups; ++i) {
      state = state * 214013u + 2531011u;
      order.push_back((state >> 8) % names.size());
    }
  }
  ~names_fixture() { set_world_region_table(nullptr); }
  std::unique_ptr<region_table> table;
  std::vector<std::string> names;
  std::vector<uint32_t> order;
};

names_fixture& fixture() {
  static names_fixture f;
  return f;
}

void region_index_ruvade(benchmark::State& state) {
  names_fixture& f = fixture();
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint32_t i : f.order) sum += region_index_by_name(f.names[i].c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}

void region_index_unordered_map(benchmark::State& state) {
  names_fixture& f = fixture();
  std::unordered_map<uint32_t, int16_t> map;
  for (size_t i = 0; i < f.table->regions.size(); ++i)
    map.emplace(compute_string_hash(f.table->regions[i]->name.c_str()), static_cast<int16_t>(i));
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint32_t i : f.order) {
      auto it = map.find(compute_string_hash(f.names[i].c_str()));
      sum += it != map.end() ? it->second : -1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}

void region_index_floor(benchmark::State& state) {
  names_fixture& f = fixture();
  const region_tree_node* root = f.table->name_tree.root();
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint32_t i : f.order) {
      const uint32_t wanted = compute_string_hash(f.names[i].c_str());
      int32_t found = -1;
      for (const region_tree_node* n = root; n != nullptr;) {
        const uint32_t here = n->key->name_hash;
        if (here == wanted) {
          found = n->key->index;
          break;
        }
        n = wanted < here ? n->left : n->right;
      }
      sum += found;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}

BENCHMARK(region_index_ruvade)->Name("region_index_by_name/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(region_index_floor)->Name("region_index_by_name/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(region_index_unordered_map)->Name("region_index_by_name/unordered_map")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor", "unordered_map"}); }
