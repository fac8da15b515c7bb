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
#include <ctime>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/time/hires_timer.h"
#include "fixtures/pack_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/small_resources.h"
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

// CPU seconds of the calling thread: a step that the system preempted is not
// the walk's overrun.
double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One unbudgeted walk of the slot, timed (the fix-up untimed); its thread
// CPU seconds are added to *cpu.
double unbudgeted_walk_seconds(worldly_pack_slot& slot, uint8_t* part, const pack_build& p, double* cpu) {
  std::memcpy(part, p.part0.data(), p.part0.size());
  slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
  slot.state = pack_slot_read;
  const double cpu0 = thread_cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(slot.load_step(nullptr));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *cpu += thread_cpu_seconds() - cpu0;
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
  double longest = 0.0, longest_cpu = 0.0;
  uint64_t steps = 0;
  double walking = 0.0;     // seconds inside load_step, fix-ups and unloads left out
  double reference = 0.0;   // the unbudgeted walk, run beside each budgeted one
  double walking_cpu = 0.0, reference_cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    reference += unbudgeted_walk_seconds(slot, part, p, &reference_cpu);
    std::memcpy(part, p.part0.data(), p.part0.size());
    slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
    slot.state = pack_slot_read;
    state.ResumeTiming();
    bool more = true;
    while (more) {
      const double cpu0 = thread_cpu_seconds();
      time_budget budget(step_budget);
      more = slot.load_step(&budget);
      double seconds = budget.timer.elapsed_seconds();
      const double cpu = thread_cpu_seconds() - cpu0;
      walking += seconds;
      walking_cpu += cpu;
      if (seconds > longest) longest = seconds;
      if (cpu > longest_cpu) longest_cpu = cpu;
      ++steps;
    }
    state.PauseTiming();
    slot.unload_step(nullptr);
    state.ResumeTiming();
  }
  aligned_free(part);
  const double n = static_cast<double>(state.iterations());
  const double per_entry = reference / n / resource_count;
  state.SetItemsProcessed(state.iterations() * resource_count);
  state.counters["walk_ms"] = walking / n * 1000.0;
  state.counters["unbudgeted_ms"] = reference / n * 1000.0;
  state.counters["ratio_to_unbudgeted"] = walking / reference;
  // The same in the thread's CPU time, which the machine's load does not inflate.
  state.counters["cpu_ratio_to_unbudgeted"] = walking_cpu / reference_cpu;
  state.counters["budget_ms"] = step_budget * 1000.0;
  state.counters["entry_us"] = per_entry * 1e6;
  // The longest step in wall time (preemption included) and in the
  // thread's CPU time, and the CPU overrun in entries.
  state.counters["longest_step_ms"] = longest * 1000.0;
  state.counters["longest_step_cpu_ms"] = longest_cpu * 1000.0;
  state.counters["cpu_overrun_entries"] = std::max(0.0, longest_cpu - step_budget) / per_entry;
  state.counters["steps_per_walk"] = static_cast<double>(steps) / n;
}
BENCHMARK(BM_PackLoadWalk)->ArgName("budget_us")->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

// The text handler, counting the entries it is given after the step's
// budget was already spent (each entry reads the clock, so this walk is
// slower; the count is what matters): a step may finish the entry that
// crosses its budget, and should start none after it.
struct late_counting_handler : mashable_resource_handler<text_resource> {
  using mashable_resource_handler<text_resource>::mashable_resource_handler;
  static inline uint32_t late = 0;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    if (budget_exhausted(timer)) ++late;
    return mashable_resource_handler<text_resource>::process_entry(unloading, entry, timer);
  }
};

void BM_PackLoadWalkLateEntries(benchmark::State& state) {
  const pack_build& p = pack();
  const float step_budget = static_cast<float>(state.range(0)) * 1e-6f;
  const resource_handler_factory text_factory = resource_handler_table_get(3);
  resource_handler_table_set(3, &make_resource_handler<late_counting_handler>);
  uint32_t capacity = (p.part_size[0] + 4095) & ~4095u;
  uint8_t* part = static_cast<uint8_t*>(aligned_alloc(capacity, 4096, 0));
  {
    worldly_pack_slot slot;
    slot.part_buffer[0] = part;
    slot.part_capacity[0] = capacity;
    uint32_t most_late = 0, steps = 0, late_steps = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::memcpy(part, p.part0.data(), p.part0.size());
      slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
      slot.state = pack_slot_read;
      state.ResumeTiming();
      bool more = true;
      while (more) {
        late_counting_handler::late = 0;
        time_budget budget(step_budget);
        more = slot.load_step(&budget);
        most_late = std::max(most_late, late_counting_handler::late);
        if (late_counting_handler::late != 0) ++late_steps;
        ++steps;
      }
      state.PauseTiming();
      slot.unload_step(nullptr);
      state.ResumeTiming();
    }
    state.counters["most_late_entries_in_a_step"] = most_late;
    state.counters["steps_with_late_entries"] = late_steps;
    state.counters["steps"] = steps;
  }
  aligned_free(part);
  resource_handler_table_set(3, text_factory);
}
BENCHMARK(BM_PackLoadWalkLateEntries)->ArgName("budget_us")->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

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
