// The load walk of a pack of 50,000 small text resources (about half a
// millisecond unbudgeted, so the smaller budget splits it), run as the
// streaming step runs it: one walk step per frame under a budget (2 ms, the
// game's, and 0.2 ms, so that the walk spans several steps). Reports
// resources per second, the longest single step against the budget (a step
// may overrun by at most one entry's work: overrun_entries counts the
// overrun in entries of the unbudgeted walk's average), and the ratio of the
// budgeted walk to the unbudgeted one measured in the same run. The
// late-entry walk counts, per step, the entries started after the budget was
// spent (one is allowed), and tells the steps where more started because the
// thread was paused inside the stretch that crossed the budget from those
// the walk itself let run on.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/time/hires_timer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

constexpr int resource_count = 50000;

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
  // thread's CPU time, and the CPU overrun in entries. On a virtual machine
  // the thread's CPU time also counts the time the host held its processor
  // (pauses of tens of microseconds inside a single entry): the late-entry
  // walk below tells those from the walk's own overrun.
  state.counters["longest_step_ms"] = longest * 1000.0;
  state.counters["longest_step_cpu_ms"] = longest_cpu * 1000.0;
  state.counters["cpu_overrun_entries"] = std::max(0.0, longest_cpu - step_budget) / per_entry;
  state.counters["steps_per_walk"] = static_cast<double>(steps) / n;
}
BENCHMARK(BM_PackLoadWalk)->ArgName("budget_us")->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The text handler, noting for every entry when it started (a clock of its
// own) and whether the step's budget was already spent then (each entry
// reads the budget's clock, so this walk is slower; the counts are what
// matter): a step may finish the entry that crosses its budget, and should
// start none after it.
//
// The walk reads the clock only every few entries, so when the thread is
// stopped inside a stretch between two reads (an interrupt, the system or
// the host taking the processor: on a virtual machine the thread's CPU time
// counts those too) the rest of that stretch starts after the budget. Such
// a step is put down to a pause when two successive entries of the stretch
// that crossed the budget (the budget_check_stride entries before the first
// late one) started more than pause_ns apart; about ten of these entries fit
// in that time.
struct late_counting_handler : mashable_resource_handler<text_resource> {
  using mashable_resource_handler<text_resource>::mashable_resource_handler;
  struct entry_start {
    int64_t ns;
    bool late;
  };
  static inline std::vector<entry_start> entries;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    const bool late = budget_exhausted(timer);
    entries.push_back({now_ns(), late});
    return mashable_resource_handler<text_resource>::process_entry(unloading, entry, timer);
  }
};

constexpr int64_t pause_ns = 2000;

void BM_PackLoadWalkLateEntries(benchmark::State& state) {
  const pack_build& p = pack();
  const float step_budget = static_cast<float>(state.range(0)) * 1e-6f;
  const resource_handler_factory text_factory = resource_handler_table_get(3);
  resource_handler_table_set(3, &make_resource_handler<late_counting_handler>);
  uint32_t capacity = (p.part_size[0] + 4095) & ~4095u;
  uint8_t* part = static_cast<uint8_t*>(aligned_alloc(capacity, 4096, 0));
  late_counting_handler::entries.reserve(resource_count + 1);
  {
    worldly_pack_slot slot;
    slot.part_buffer[0] = part;
    slot.part_capacity[0] = capacity;
    uint32_t most_late = 0, most_late_unpaused = 0, steps = 0, late_steps = 0;
    uint32_t one_late = 0, more_late = 0, more_late_paused = 0;
    int64_t longest_pause = 0;
    double longest_unpaused_overrun = 0.0;  // seconds past the budget, steps without any pause
    double entry_seconds = 0.0;             // the median time between entry starts, over the steps
    uint64_t entry_steps = 0;
    std::vector<int64_t> gaps;
    for (auto _ : state) {
      state.PauseTiming();
      std::memcpy(part, p.part0.data(), p.part0.size());
      slot.directory = pack_directory_fix_up(part, p.part_size[0], &slot, "bench");
      slot.state = pack_slot_read;
      state.ResumeTiming();
      bool more = true;
      while (more) {
        std::vector<late_counting_handler::entry_start>& e = late_counting_handler::entries;
        e.clear();
        const int64_t started = now_ns();
        time_budget budget(step_budget);
        more = slot.load_step(&budget);
        const double spent = budget.timer.elapsed_seconds();
        const int64_t ended = now_ns();
        state.PauseTiming();
        ++steps;
        uint32_t late = 0;
        size_t first_late = e.size();
        for (size_t i = 0; i < e.size(); ++i) {
          if (!e[i].late) continue;
          if (late++ == 0) first_late = i;
        }
        int64_t crossing_pause = 0;
        // Before the first entry and after the last count too: the step's
        // own work there (the types without entries, the end of the walk).
        int64_t step_pause =
            e.empty() ? ended - started : std::max(e.front().ns - started, ended - e.back().ns);
        gaps.clear();
        for (size_t i = 1; i < e.size(); ++i) {
          const int64_t gap = e[i].ns - e[i - 1].ns;
          gaps.push_back(gap);
          step_pause = std::max(step_pause, gap);
          if (i <= first_late && i + budget_sampler::budget_check_stride >= first_late)
            crossing_pause = std::max(crossing_pause, gap);
        }
        longest_pause = std::max(longest_pause, step_pause);
        if (gaps.size() >= 16) {
          std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
          entry_seconds += static_cast<double>(gaps[gaps.size() / 2]) * 1e-9;
          ++entry_steps;
        }
        most_late = std::max(most_late, late);
        if (late != 0) ++late_steps;
        if (late == 1) ++one_late;
        if (late > 1) {
          ++more_late;
          if (crossing_pause > pause_ns) ++more_late_paused;
        }
        if (late <= 1 || crossing_pause <= pause_ns) most_late_unpaused = std::max(most_late_unpaused, late);
        // The last step ends with the walk, not the budget.
        if (more && step_pause <= pause_ns)
          longest_unpaused_overrun = std::max(longest_unpaused_overrun, spent - static_cast<double>(step_budget));
        state.ResumeTiming();
      }
      state.PauseTiming();
      slot.unload_step(nullptr);
      state.ResumeTiming();
    }
    const double entry = entry_steps != 0 ? entry_seconds / static_cast<double>(entry_steps) : 0.0;
    state.counters["steps"] = steps;
    state.counters["most_late_entries_in_a_step"] = most_late;
    state.counters["steps_with_late_entries"] = late_steps;
    // One late entry is allowed: the one that starts as the clock reaches the budget.
    state.counters["steps_with_one_late_entry"] = one_late;
    state.counters["steps_with_more_late_entries"] = more_late;
    state.counters["of_them_after_a_pause"] = more_late_paused;
    // The goal: no step with more than one late entry that no pause explains.
    state.counters["unexplained_steps_with_more_late_entries"] = more_late - more_late_paused;
    state.counters["most_late_entries_without_a_pause"] = most_late_unpaused;
    state.counters["longest_pause_us"] = static_cast<double>(longest_pause) * 1e-3;
    // Steps without any pause: how far past the budget the longest ended, in
    // entries of this walk (the median time from one entry's start to the next).
    state.counters["longest_unpaused_overrun_entries"] =
        entry > 0.0 ? std::max(0.0, longest_unpaused_overrun) / entry : 0.0;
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
