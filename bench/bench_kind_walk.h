// What the material-kind walk benchmarks share: their frame built once,
// the check that a walk draws what it should, and the timed walk.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "d3d9/d3d9_control.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_node.h"

// The walk's order: the `first` nodes alone, or each after its `between`
// node (the same-kind skip then never fires).
inline nglRenderNode* bench_link_nodes(const std::vector<nglRenderNode*>& first,
                                       const std::vector<nglRenderNode*>& between, bool interleaved) {
  nglRenderNode* head = nullptr;
  for (size_t i = first.size(); i-- > 0;) {
    first[i]->next = head;
    head = first[i];
    if (interleaved) {
      between[i]->next = head;
      head = between[i];
    }
  }
  return head;
}

// F has `bool ready`, `const char* failure` and `const char* build()`.
template <class F>
F& bench_built_frame() {
  static F f;
  static const bool built = [] {
    f.failure = f.build();
    f.ready = f.failure == nullptr;
    return true;
  }();
  (void)built;
  return f;
}

inline uint64_t bench_draws_made() {
  return d3d9_control_count("DrawPrimitive") + d3d9_control_count("DrawIndexedPrimitive");
}

// One untimed walk; false (the benchmark skipped) unless it made `expected`
// draws.
inline bool bench_walk_draws(benchmark::State& state, nglRenderNode* head, uint64_t expected, const char* list) {
  const uint64_t before = bench_draws_made();
  ngliRenderList(head, list);
  if (bench_draws_made() - before == expected) return true;
  char text[96];
  std::snprintf(text, sizeof text, "%llu draws for %llu nodes", static_cast<unsigned long long>(bench_draws_made() - before),
                static_cast<unsigned long long>(expected));
  state.SkipWithError(text);
  return false;
}

// The timed walks; `counter` is the ns per node of `nodes` a walk, from
// the walks' own wall time (a plain number: an inverted rate would print
// with a seconds unit whatever it was scaled by).
inline void bench_time_walks(benchmark::State& state, nglRenderNode* head, uint32_t nodes, const char* list,
                             const char* counter) {
  uint64_t walked = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ngliRenderList(head, list);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    walked += nodes;
    state.PauseTiming();
    // The counts of one frame are kept from Present to Present.
    d3d9_control_clear_log();
    state.ResumeTiming();
  }
  state.counters[counter] = walked != 0 ? seconds * 1e9 / static_cast<double>(walked) : 0.0;
}
