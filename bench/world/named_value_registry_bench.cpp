// The checkpoint snapshot of the mission registry: named_value_registry::
// assign of 1,000 values (20 scopes of 25 numbers and 25 vectors) into a
// registry that holds the previous snapshot, against std::map copies of the
// same values keyed by (scope, name) into maps that hold them already.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "bench_ratio.h"
#include "core/math/vector3d.h"
#include "world/missions/named_value_registry.h"

namespace {

constexpr uint32_t scopes = 20;
constexpr uint32_t per_kind = 25;  // numbers and vectors per scope: 20 x 50 = 1,000 values

uint32_t key(uint32_t i) { return (i + 1) * 2654435761u; }  // spread like string hashes

void fill(named_value_registry& r) {
  for (uint32_t s = 0; s < scopes; ++s)
    for (uint32_t n = 0; n < per_kind; ++n) {
      float f = 0.0f;
      r.get_num(key(s), key(1000 + n), static_cast<float>(n), &f, false);
      vector3d v;
      r.get_vector(key(s), key(2000 + n), vector3d(static_cast<float>(n), 1.0f, 2.0f), &v, false);
    }
}

void assign_ruvade(benchmark::State& state) {
  named_value_registry live, snapshot;
  fill(live);
  snapshot.assign(live);
  for (auto _ : state) {
    snapshot.assign(live);
    benchmark::DoNotOptimize(&snapshot);
  }
  state.SetItemsProcessed(state.iterations() * scopes * per_kind * 2);
}

void assign_std_map(benchmark::State& state) {
  std::map<uint64_t, float> numbers, numbers_copy;
  std::map<uint64_t, vector3d> vectors, vectors_copy;
  for (uint32_t s = 0; s < scopes; ++s)
    for (uint32_t n = 0; n < per_kind; ++n) {
      numbers.emplace(uint64_t{key(s)} << 32 | key(1000 + n), static_cast<float>(n));
      vectors.emplace(uint64_t{key(s)} << 32 | key(2000 + n), vector3d(static_cast<float>(n), 1.0f, 2.0f));
    }
  numbers_copy = numbers;
  vectors_copy = vectors;
  for (auto _ : state) {
    numbers_copy = numbers;
    vectors_copy = vectors;
    benchmark::DoNotOptimize(&numbers_copy);
    benchmark::DoNotOptimize(&vectors_copy);
  }
  state.SetItemsProcessed(state.iterations() * scopes * per_kind * 2);
}

BENCHMARK(assign_ruvade)->Name("named_value_registry_assign/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(assign_std_map)->Name("named_value_registry_assign/std_map")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"std_map"}); }
