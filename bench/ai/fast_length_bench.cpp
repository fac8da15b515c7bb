// The path code's fast length (the one-step reciprocal square root,
// fast_vector_length) against std::sqrt(x^2 + y^2 + z^2) over the same
// 10^6 random vectors, in the same run. The largest relative error of the
// fast length over those vectors is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "bench_ratio.h"

namespace {

constexpr size_t vector_count = 1000000;

const std::vector<vector3d>& vectors() {
  static const std::vector<vector3d> v = [] {
    std::mt19937 random(29);
    // Path hops and portal spans: centimetres to a few hundred units.
    std::uniform_real_distribution<float> component(-300.0f, 300.0f);
    std::vector<vector3d> out;
    out.reserve(vector_count);
    while (out.size() < vector_count) {
      vector3d p(component(random), component(random), component(random));
      if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) continue;
      out.push_back(p);
    }
    return out;
  }();
  return v;
}

double max_relative_error() {
  double worst = 0.0;
  for (const vector3d& p : vectors()) {
    const double exact = std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                                   static_cast<double>(p.z) * p.z);
    worst = std::fmax(worst, std::fabs(fast_vector_length(p) - exact) / exact);
  }
  return worst;
}

// Each length is stored, as the searches keep each step's cost: the
// figure is the throughput of the length alone, not of a chain of sums.
void fast_length_ruvade(benchmark::State& state) {
  const std::vector<vector3d>& v = vectors();
  std::vector<float> out(v.size());
  for (auto _ : state) {
    for (size_t i = 0; i < v.size(); ++i) out[i] = fast_vector_length(v[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * v.size()));
  state.counters["max_relative_error"] = max_relative_error();
}

void fast_length_sqrt(benchmark::State& state) {
  const std::vector<vector3d>& v = vectors();
  std::vector<float> out(v.size());
  for (auto _ : state) {
    for (size_t i = 0; i < v.size(); ++i) {
      const vector3d& p = v[i];
      out[i] = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * v.size()));
}

}  // namespace

BENCHMARK(fast_length_ruvade)->Name("fast_length/ruvade/1e6_vectors")->Unit(benchmark::kMillisecond);
BENCHMARK(fast_length_sqrt)->Name("fast_length/sqrt/1e6_vectors")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"sqrt"}); }
