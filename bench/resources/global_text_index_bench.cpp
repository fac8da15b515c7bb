// The global texts' name lookup: the first find_global_text_index call of a
// process builds the sorted order of the 3,526 name hashes (timed once, in
// main, before any benchmark runs; goal under 50 ms), then 1,000,000 lookups
// of every name in turn against std::lower_bound over a sorted copy of the
// same hashes (goal: within 1.5x).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_ratio.h"
#include "resources/text/global_text_names.h"
#include "resources/text/localized_string_table.h"

namespace {

constexpr int lookup_count = 1000000;

void BM_find(benchmark::State& state) {
  const uint32_t* hashes = global_text_name_hashes();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < lookup_count; ++i) sum += find_global_text_index(hashes[i % global_text_count]);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_lower_bound(benchmark::State& state) {
  const uint32_t* hashes = global_text_name_hashes();
  // The sorted hashes with their positions, as the order holds them.
  std::vector<std::pair<uint32_t, int32_t>> sorted;
  for (int32_t i = 0; i < global_text_count; ++i) sorted.push_back({hashes[i], i});
  std::sort(sorted.begin(), sorted.end());
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < lookup_count; ++i) {
      const uint32_t h = hashes[i % global_text_count];
      auto at = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(h, INT32_MIN));
      sum += at != sorted.end() && at->first == h ? at->second : -1;
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_find)->Name("global_text_index/ruvade/1000000_lookups")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lower_bound)->Name("global_text_index/lower_bound/1000000_lookups")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto begin = std::chrono::steady_clock::now();
  const int32_t first = find_global_text_index(global_text_name_hashes()[0]);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  std::printf("first lookup (the order built over %d hashes): %.3f ms (goal under 50 ms), found %d\n",
              global_text_count, ms, first);
  return bench_ratio_interleaved_main(argc, argv, {"lower_bound"});
}
