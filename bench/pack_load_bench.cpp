// The load walk of a pack of 10,000 small text resources, run as the
// streaming step runs it: one walk step per frame under a budget (2 ms, the
// game's, and 0.2 ms, so that the walk spans several steps). Reports
// resources per second, the longest single step against the budget (a step
// may overrun by at most one entry's work: overrun_entries counts the
// overrun in entries of the unbudgeted walk's average), and the ratio of the
// budgeted walk to the unbudgeted one measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/time/hires_timer.h"
#include "fixtures/pack_writer.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_pack_slot.h"

namespace {

constexpr int resource_count = 10000;

const pack_build& pack() {
  static const pack_build built = [] {
    pack_writer w;
    for (int i = 0; i < resource_count; ++i)
      w.add("line_" + std::to_string(i) + ".TXT", 3, text_resource_image("text number " + std::to_string(i)));
    return w.build();
  }();
  return built;
}

// One unbudgeted walk of the slot, timed (the fix-up untimed).
double unbudgeted_walk_seconds(worldly_pack_slot& slot, uint8_t* part, const pack_build& p) {
  std::memcpy(part, p.part0.data(), p.part0.size());
  slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
  slot.state = pack_slot_read;
  const auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(slot.load_step(nullptr));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  slot.unload_step(nullptr);
  return seconds;
}

void BM_PackLoadWalk(benchmark::State& state) {
  const pack_build& p = pack();
  const float step_budget = static_cast<float>(state.range(0)) * 1e-6f;
  uint32_t capacity = (p.part_size[0] + 4095) & ~4095u;
  uint8_t* part = static_cast<uint8_t*>(aligned_alloc(capacity, 4096, 0));
  worldly_pack_slot slot;
  slot.part_buffer[0] = part;
  slot.part_capacity[0] = capacity;
  double longest = 0.0;
  uint64_t steps = 0;
  double walking = 0.0;  // seconds inside load_step, fix-ups and unloads left out
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(part, p.part0.data(), p.part0.size());
    slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
    slot.state = pack_slot_read;
    state.ResumeTiming();
    bool more = true;
    while (more) {
      time_budget budget(step_budget);
      more = slot.load_step(&budget);
      double seconds = budget.timer.elapsed_seconds();
      walking += seconds;
      if (seconds > longest) longest = seconds;
      ++steps;
    }
    state.PauseTiming();
    slot.unload_step(nullptr);
    state.ResumeTiming();
  }
  // The reference in the same run: the best of five unbudgeted walks.
  double reference = 1e30;
  for (int i = 0; i < 5; ++i) reference = std::min(reference, unbudgeted_walk_seconds(slot, part, p));
  aligned_free(part);
  const double per_walk = walking / static_cast<double>(state.iterations());
  const double per_entry = reference / resource_count;
  state.SetItemsProcessed(state.iterations() * resource_count);
  state.counters["walk_ms"] = per_walk * 1000.0;
  state.counters["unbudgeted_ms"] = reference * 1000.0;
  state.counters["ratio_to_unbudgeted"] = per_walk / reference;
  state.counters["overrun_entries"] = std::max(0.0, longest - step_budget) / per_entry;
  state.counters["longest_step_ms"] = longest * 1000.0;
  state.counters["budget_ms"] = step_budget * 1000.0;
  state.counters["steps_per_walk"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackLoadWalk)->ArgName("budget_us")->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

// The same walk without a budget: the pure cost of the handlers.
void BM_PackLoadWalkUnbudgeted(benchmark::State& state) {
  const pack_build& p = pack();
  uint32_t capacity = (p.part_size[0] + 4095) & ~4095u;
  uint8_t* part = static_cast<uint8_t*>(aligned_alloc(capacity, 4096, 0));
  worldly_pack_slot slot;
  slot.part_buffer[0] = part;
  slot.part_capacity[0] = capacity;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(part, p.part0.data(), p.part0.size());
    slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
    slot.state = pack_slot_read;
    state.ResumeTiming();
    benchmark::DoNotOptimize(slot.load_step(nullptr));
    state.PauseTiming();
    slot.unload_step(nullptr);
    state.ResumeTiming();
  }
  aligned_free(part);
  state.SetItemsProcessed(state.iterations() * resource_count);
}
BENCHMARK(BM_PackLoadWalkUnbudgeted)->Unit(benchmark::kMillisecond);

}  // namespace
