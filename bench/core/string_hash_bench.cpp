// Throughput of the name hash, which runs at load time and on the fly for
// parameter and widget names.
#include <benchmark/benchmark.h>

#include <string>

#include "core/strings/string_hash.h"

namespace {

void BM_compute_string_hash(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  std::string text;
  const char pattern[] = "Hero_Combat_Param.AttackRange_";
  while (text.size() < length) text += pattern;
  text.resize(length);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    uint32_t h = compute_string_hash(text.c_str());
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(BM_compute_string_hash)->Arg(8)->Arg(24)->Arg(64)->Arg(4096);

}  // namespace
