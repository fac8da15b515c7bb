// Reading floats from a 64-entry parameter list, 10^6 reads per iteration:
// one name over and over (the one-entry cache answers) and names taken in
// turn (each read a binary search). The list enters and leaves its
// recursive lock on every read, as every reader of a shared list must.
// The reference that holds the goal is a floor of the required steps: a
// std::lower_bound over a sorted vector of (name, value) pairs holding the
// same contents, inside an enter and leave of a recursive lock. Goal: within
// 1.5x of it. Beside it, a contrast that does less, with no goal of its own:
// the same lower_bound with no lock (it once carried a goal of 2x, which
// compared the list with a read that skips the lock), showing what the
// lock alone costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/params/param_list.h"

namespace {

constexpr int entries = 64;
constexpr int reads = 1000000;

struct contents {
  param_list list;
  std::vector<std::pair<uint32_t, float>> sorted;
  std::vector<uint32_t> names;  // in the order the alternating reads take them

  contents() {
    for (int i = 0; i < entries; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "tunable_%d", i);
      const uint32_t name = compute_string_hash(text);
      const float value = static_cast<float>(i) * 0.5f;
      list.set_float(name, value);
      sorted.emplace_back(name, value);
      names.push_back(name);
    }
    std::sort(sorted.begin(), sorted.end());
  }
};

contents& data() {
  static contents c;
  return c;
}

float lower_bound_get(const std::vector<std::pair<uint32_t, float>>& v, uint32_t name, float fallback) {
  auto it = std::lower_bound(v.begin(), v.end(), name,
                             [](const std::pair<uint32_t, float>& e, uint32_t n) { return e.first < n; });
  return it != v.end() && it->first == name ? it->second : fallback;
}

recursive_lock reference_lock;

float locked_lower_bound_get(const std::vector<std::pair<uint32_t, float>>& v, uint32_t name, float fallback) {
  recursive_lock_enter(&reference_lock);
  float value = lower_bound_get(v, name, fallback);
  recursive_lock_release(&reference_lock);
  return value;
}

void repeated_ruvade(benchmark::State& state) {
  const param_list& list = data().list;
  const uint32_t name = data().names[entries / 3];
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += list.get_float(name, -1.0f, nullptr));
    }
    benchmark::DoNotOptimize(sum);
  }
}

void repeated_lower_bound(benchmark::State& state) {
  const auto& sorted = data().sorted;
  const uint32_t name = data().names[entries / 3];
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += lower_bound_get(sorted, name, -1.0f));
    }
    benchmark::DoNotOptimize(sum);
  }
}

void repeated_locked(benchmark::State& state) {
  const auto& sorted = data().sorted;
  const uint32_t name = data().names[entries / 3];
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += locked_lower_bound_get(sorted, name, -1.0f));
    }
    benchmark::DoNotOptimize(sum);
  }
}

void alternating_ruvade(benchmark::State& state) {
  const param_list& list = data().list;
  const std::vector<uint32_t>& names = data().names;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += list.get_float(names[i & (entries - 1)], -1.0f, nullptr));
    }
    benchmark::DoNotOptimize(sum);
  }
}

void alternating_lower_bound(benchmark::State& state) {
  const auto& sorted = data().sorted;
  const std::vector<uint32_t>& names = data().names;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += lower_bound_get(sorted, names[i & (entries - 1)], -1.0f));
    }
    benchmark::DoNotOptimize(sum);
  }
}

void alternating_locked(benchmark::State& state) {
  const auto& sorted = data().sorted;
  const std::vector<uint32_t>& names = data().names;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      benchmark::DoNotOptimize(sum += locked_lower_bound_get(sorted, names[i & (entries - 1)], -1.0f));
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(repeated_ruvade)->Name("get_float_repeated/ruvade/64")->Unit(benchmark::kMillisecond);
BENCHMARK(repeated_lower_bound)->Name("get_float_repeated/lower_bound/64")->Unit(benchmark::kMillisecond);
BENCHMARK(repeated_locked)->Name("get_float_repeated/locked_lower_bound/64")->Unit(benchmark::kMillisecond);
BENCHMARK(alternating_ruvade)->Name("get_float_alternating/ruvade/64")->Unit(benchmark::kMillisecond);
BENCHMARK(alternating_lower_bound)->Name("get_float_alternating/lower_bound/64")->Unit(benchmark::kMillisecond);

BENCHMARK(alternating_locked)->Name("get_float_alternating/locked_lower_bound/64")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"lower_bound", "locked_lower_bound"}); }
