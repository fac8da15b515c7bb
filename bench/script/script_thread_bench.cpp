// Script threads: starting a thread with arguments and killing it, and a
// frame in which 1,000 waiting threads of one instance are resumed, each
// running until its next yield. Figures are per thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// loop: yield; jump loop (the jump counts from its own end, 6 bytes in);
// then the rest of an executable's code, here returns.
const uint16_t return_word = script_encode_header(script_op_return, 0, 0);
const uint16_t waiting_code[] = {
    script_encode_header(script_op_yield, 0, 0),
    script_encode_header(script_op_jump, script_kind_short, 0),
    static_cast<uint16_t>(-6),
    return_word, return_word, return_word, return_word,
};

// One executable, object, instance and function, built as binding leaves
// them.
struct bench_machine {
  script_executable executable{};
  script_object object{};
  std::unique_ptr<script_instance> instance = std::make_unique<script_instance>();
  script_function function{};

  explicit bench_machine(uint16_t argument_bytes) {
    vm_pools_setup();
    object.executable = &executable;
    // The interpreter runs only code that lies in its executable's block.
    executable.code = const_cast<uint16_t*>(waiting_code);
    executable.code_size = sizeof waiting_code;
    *instance = script_instance{};
    instance->object = &object;
    function.owner = &object;
    function.argument_bytes = argument_bytes;
    function.code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(waiting_code));
  }
  ~bench_machine() {
    while (instance->threads.first != nullptr) vm_thread_destroy(instance.get(), instance->threads.first);
  }
};

// Start (with an 8-byte argument block: the receiver and a num) and kill,
// with `live` other threads in the instance.
void BM_ThreadStartKill(benchmark::State& state) {
  bench_machine machine(8);
  script_instance* instance = machine.instance.get();
  for (int64_t i = 0; i < state.range(0); ++i) vm_thread_create(instance, &machine.function);
  const uint32_t block[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)), 0x3f800000u};
  for (auto _ : state) {
    vm_thread* thread = vm_thread_create_with_args(instance, &machine.function, block, sizeof block);
    benchmark::DoNotOptimize(thread);
    vm_thread_kill(instance, thread);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadStartKill)->Arg(0)->Arg(1000);

// One frame's pass over 1,000 threads that each wait at a yield.
void BM_FrameOfWaitingThreads(benchmark::State& state) {
  constexpr int threads = 1000;
  bench_machine machine(0);
  script_instance* instance = machine.instance.get();
  for (int i = 0; i < threads; ++i) vm_thread_create(instance, &machine.function);
  vm_thread_run_all(instance, false);  // each now waits at its yield
  for (auto _ : state) {
    vm_thread_run_all(instance, false);
    if (instance->threads.count != threads) {
      state.SkipWithError("the threads did not wait at their yields");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * threads);
}
BENCHMARK(BM_FrameOfWaitingThreads);

}  // namespace
