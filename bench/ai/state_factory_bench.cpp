// A state machine builds a new state object from its class hash at every
// state change. Our factory (the compile-time open-addressed index over the
// constant table of class hashes, then the class's constructor slot) against
// a hash map from class hash to the same constructors; both allocate (the
// mash heap, which the states' operator delete frees), construct and delete
// the same object, for a shuffled sequence of the classes the map holds.
// Reference: the hash map, the same work. Goal: at most 1x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "ai/civilian/car/car_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/behaviours/flee_cower_states.h"
#include "ai/behaviours/patrol_search_states.h"
#include "ai/states/reactions/exploded_state.h"
#include "ai/framework/states/state_factory.h"
#include "resources/mash/mash_memory.h"
#include "bench_ratio.h"

namespace {

struct constructor {
  state_construct_fn construct;
  uint32_t size;
};

struct fixture_data {
  std::vector<uint32_t> sequence;
  std::unordered_map<uint32_t, constructor> by_hash;

  fixture_data() {
    bind_ai_state_classes();
    // The same constructors the factory's slots hold, one per class.
    auto add = [&](uint32_t hash, state_construct_fn fn, uint32_t size) { by_hash[hash] = {fn, size}; };
#define BENCH_CLASS(X) add(X::mash_class_hash, &state_factory_detail::construct<X>, sizeof(X))
    BENCH_CLASS(enhanced_state);
    BENCH_CLASS(attack_enabled_state);
    BENCH_CLASS(biped_idle_state);
    BENCH_CLASS(generic_loco_state);
    BENCH_CLASS(jump_fly_state);
    BENCH_CLASS(fall_state);
    BENCH_CLASS(zip_fall_state);
    BENCH_CLASS(exploded_state);
    BENCH_CLASS(launch_layer_state);
    BENCH_CLASS(patrol_state);
    BENCH_CLASS(search_state);
    BENCH_CLASS(steal_car_state);
    BENCH_CLASS(take_hostage_state);
    BENCH_CLASS(abduction_state);
    BENCH_CLASS(harassment_state);
    BENCH_CLASS(flee_state);
    BENCH_CLASS(slave_state);
#undef BENCH_CLASS
    // Only the classes the map holds: a hash the map lacks would cost it a
    // failed find and no object, while the factory builds one, and the two
    // would no longer do the same work.
    std::vector<uint32_t> bound;
    for (const state_class_row& row : state_class_table)
      if (state_factory_is_bound(row.hash) && by_hash.count(row.hash) != 0) bound.push_back(row.hash);
    std::mt19937 rng(11);
    for (int i = 0; i < 64; ++i)
      for (uint32_t h : bound) sequence.push_back(h);
    std::shuffle(sequence.begin(), sequence.end(), rng);
  }
};

fixture_data& fixture() {
  static fixture_data f;
  return f;
}

void create_state_ruvade(benchmark::State& state) {
  const fixture_data& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    enhanced_state* s = create_state_from_hash(f.sequence[i]);
    benchmark::DoNotOptimize(s);
    delete s;
    if (++i == f.sequence.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(create_state_ruvade)->Name("create_state/ruvade");

void create_state_unordered_map(benchmark::State& state) {
  const fixture_data& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    enhanced_state* s = nullptr;
    auto it = f.by_hash.find(f.sequence[i]);
    if (it != f.by_hash.end()) {
      void* block = mash_heap_alloc(it->second.size);
      if (block != nullptr) s = it->second.construct(block);
    }
    benchmark::DoNotOptimize(s);
    delete s;
    if (++i == f.sequence.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(create_state_unordered_map)->Name("create_state/unordered_map");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"unordered_map"}); }
