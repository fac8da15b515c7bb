// The load walk of a pack of 10,000 small text resources, run as the
// streaming step runs it: one walk step per frame under a 2 ms budget.
// Reports resources per second and the longest single step against the
// budget (the step may overrun by at most one entry's work).

#include <benchmark/benchmark.h>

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
constexpr float step_budget = 0.002f;

const pack_build& pack() {
  static const pack_build built = [] {
    pack_writer w;
    for (int i = 0; i < resource_count; ++i)
      w.add("line_" + std::to_string(i) + ".TXT", 3, text_resource_image("text number " + std::to_string(i)));
    return w.build();
  }();
  return built;
}

void BM_PackLoadWalk(benchmark::State& state) {
  const pack_build& p = pack();
  uint32_t capacity = (p.part_size[0] + 4095) & ~4095u;
  uint8_t* part = static_cast<uint8_t*>(aligned_alloc(capacity, 4096, 0));
  worldly_pack_slot slot;
  slot.part_buffer[0] = part;
  slot.part_capacity[0] = capacity;
  double longest = 0.0;
  uint64_t steps = 0;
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
      if (seconds > longest) longest = seconds;
      ++steps;
    }
    state.PauseTiming();
    slot.unload_step(nullptr);
    state.ResumeTiming();
  }
  aligned_free(part);
  state.SetItemsProcessed(state.iterations() * resource_count);
  state.counters["longest_step_ms"] = longest * 1000.0;
  state.counters["budget_ms"] = step_budget * 1000.0;
  state.counters["steps_per_walk"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackLoadWalk)->Unit(benchmark::kMillisecond);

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
