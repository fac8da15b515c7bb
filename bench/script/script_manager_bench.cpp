// The script manager's frame step over 2,000 script threads of which 10%
// run each frame, against a plain loop over the same thread records in the
// same run. Figures are per frame.
//
// The threads are spread over 200 instances of one object, 10 to an
// instance. The 20 instances whose threads run are not paused; the other
// 180 are paused, so their threads stay in their lists and wait, as the
// threads of a paused mission do, while the frame step still walks past
// them. Each running thread resumes at its yield, jumps back and yields
// again: the least a running thread can do in a frame.
//
// The reference is what any frame step has to do at the least: visit every
// instance, skip the paused ones and touch each thread record of the rest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/scripts/script_machine.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr int instance_count = 200;
constexpr int threads_per_instance = 10;
constexpr int running_instances = instance_count / 10;

const char* const source = R"asm(
executable bench
object worker size=4
function spin() args=4
loop:
  yield
  jump @loop
)asm";

struct bench_scripts {
  script_machine machine;
  std::vector<script_instance*> instances;
  bool ok = false;

  bench_scripts() {
    machine.load_master_vars();
    if (machine.load_source(source) == nullptr) return;
    for (int i = 0; i < instance_count; ++i) {
      script_instance* instance = machine.instance("worker", "w" + std::to_string(i));
      if (instance == nullptr) return;
      for (int t = 0; t < threads_per_instance; ++t)
        if (machine.start(instance, "spin()") == nullptr) return;
      if (i >= running_instances) instance->pause();
      instances.push_back(instance);
    }
    // The first frame starts the executable; from then on each frame is alike.
    g_script_manager->frame_advance(1.0f / 30.0f, 0);
    ok = true;
  }
  int thread_count() const {
    int n = 0;
    for (const script_instance* i : instances) n += i->threads.count;
    return n;
  }
};

void BM_ScriptFrame_ruvade(benchmark::State& state) {
  bench_scripts scripts;
  if (!scripts.ok) {
    state.SkipWithError("the scripts did not load");
    return;
  }
  for (auto _ : state) g_script_manager->frame_advance(1.0f / 30.0f, 0);
  if (scripts.thread_count() != instance_count * threads_per_instance)
    state.SkipWithError("threads ended or were lost");
  state.counters["threads"] = scripts.thread_count();
}
BENCHMARK(BM_ScriptFrame_ruvade)->Name("script_frame/ruvade")->Unit(benchmark::kMicrosecond);

void BM_ScriptFrame_plain_loop(benchmark::State& state) {
  bench_scripts scripts;
  if (!scripts.ok) {
    state.SkipWithError("the scripts did not load");
    return;
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (script_instance* i = scripts.instances.front()->object->instances.first; i != nullptr; i = i->next) {
      if (i->pause_count > 0) continue;
      for (vm_thread* t = i->threads.first; t != nullptr; t = t->next) sum += t->id;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["threads"] = scripts.thread_count();
}
BENCHMARK(BM_ScriptFrame_plain_loop)->Name("script_frame/plain_loop")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"plain_loop"}); }
