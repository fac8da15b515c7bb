// Natives called from assembled byte code. First, 1,000,000 vector3d
// additions through the library's operator_plus native against Lua 5.4
// calling a C function that adds the same vectors (Lua is linked into this
// benchmark only), with the plain C++ loop beside both. Second, one frame of
// 10,000 threads parked in delay__num (each call answers "not finished"
// and keeps its state above the top) against one frame of 10,000 threads
// whose native finishes at once before they yield. Third, 100,000 string
// hashes of a text of the executable through to_string_hash__str, whose
// argument is checked before it is read, against the hash taken directly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "fixtures/scripts/script_machine.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

#if defined(BENCH_HAVE_LUA)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Handed to the script as a num, so it has to survive the trip through a float: 1,000,000 lies
// below 2^24, where every whole number is exact, and the script's count in steps of one reaches
// it.
constexpr int additions = 1000000;
constexpr int parked_threads = 10000;
// 10,000 threads at 100 each make 100 instances, p0 to p99. Keep parked_threads a multiple of
// this: the division drops a remainder, and frame_of would then find fewer threads than it
// expects.
constexpr int threads_per_instance = 100;
constexpr int hashes = 100000;
// Must stay the same text as the literal in hash_loop and hash_once above, since text_hash_ruvade
// compares the script's hash with the hash of this one.
constexpr const char* hashed_text = "a_text_of_the_executable";

// add_loop(n): i a zeroed local; while n > i: (1,1,1) + (2,2,2) through the
// native, its result dropped; i = i + 1. add_once() answers one sum.
const char* const source = R"asm(
executable natives_bench
object g size=4
function add_loop(num) args=8
  reserve_zeroed short 8
test:
  push.1 local -12
  greater_than_local local -12
  jump_if_false @done
  push_num num 1.0
  push_num num 1.0
  push_num num 1.0
  push_num num 2.0
  push_num num 2.0
  push_num num 2.0
  call_named slf__vector3d__operator_plus__vector3d__t
  adjust_stack short -12
  increment_local local -8
  jump @test
done:
  adjust_stack short -8
  return
function add_once() args=4
  push_num num 1.0
  push_num num 1.0
  push_num num 1.0
  push_num num 2.0
  push_num num 2.0
  push_num num 2.0
  call_named slf__vector3d__operator_plus__vector3d__t
  return
function hash_loop(num) args=8
  reserve_zeroed short 8
hash_test:
  push.1 local -12
  greater_than_local local -12
  jump_if_false @hash_done
  push.1 str "a_text_of_the_executable"
  call_named slf__to_string_hash__str__t
  adjust_stack short -4
  increment_local local -8
  jump @hash_test
hash_done:
  adjust_stack short -8
  return
function hash_once() args=4
  push.1 str "a_text_of_the_executable"
  call_named slf__to_string_hash__str__t
  return
function parked() args=4
  push_num num 1000000.0
  call_named slf__delay__num__t
  return
function at_once() args=4
loop:
  push_num num 4.0
  call_named slf__sqrt__num__t
  adjust_stack short -4
  yield
  jump @loop
)asm";

// One loaded script environment per benchmark run. A failed step leaves ok false and the cause in
// why, so callers test ok before they touch the machine.
struct bench_natives {
  script_machine machine;
  std::vector<script_instance*> instances;
  bool ok = false;
  std::string why;

  // Without a thread function it only loads the script; with one it also fills the instances with
  // threads and runs two frames, which fall outside the timed loop.
  explicit bench_natives(const char* thread_function = nullptr) {
    // The library is shared by the process and the benchmark library may call a benchmark function
    // several times, so each setup clears it before the natives are installed and registered.
    destroy_script_library();
    install_script_core_natives();
    register_script_library();
    machine.load_master_vars();
    if (machine.load_source(source, &why) == nullptr) return;
    if (thread_function != nullptr) {
      for (int i = 0; i < parked_threads / threads_per_instance; ++i) {
        script_instance* instance = machine.instance("g", "p" + std::to_string(i));
        if (instance == nullptr) {
          why = "no instance";
          return;
        }
        for (int t = 0; t < threads_per_instance; ++t)
          if (machine.start(instance, thread_function) == nullptr) {
            why = "no thread";
            return;
          }
        instances.push_back(instance);
      }
      // The first frame starts the executable and parks every thread.
      g_script_manager->frame_advance(1.0f / 30.0f, 0);
      g_script_manager->frame_advance(1.0f / 30.0f, 0);
    }
    ok = true;
  }
  // The body runs before the members are destroyed, so the library goes first and the machine
  // after it.
  ~bench_natives() { destroy_script_library(); }
  int thread_count() const {
    int n = 0;
    for (const script_instance* i : instances) n += i->threads.count;
    return n;
  }
};

void vector_add_ruvade(benchmark::State& state) {
  bench_natives b;
  if (!b.ok) return state.SkipWithError(("the script did not load: " + b.why).c_str());
  script_instance* instance = b.machine.instance("g", "adder");
  // One untimed call proves the native before the loop is measured: (1,1,1) + (2,2,2) returns
  // three words, and the sums are exact in a float, so comparing with == is sound.
  const std::vector<uint32_t> once =
      script_machine::run_for_result(instance, b.machine.start(instance, "add_once()"), 3);
  if (once.size() != 3 || script_machine::word_num(once[0]) != 3.0f || script_machine::word_num(once[2]) != 3.0f)
    return state.SkipWithError("the native did not add");
  for (auto _ : state) {
    // Each iteration starts a fresh thread, a cost spread over the million additions of its loop.
    vm_thread* t = b.machine.start(instance, "add_loop(num)", {script_machine::num_word(additions)});
    if (!script_machine::run_to_end(instance, t, true)) return state.SkipWithError("the loop did not end");
  }
  // With a million additions per iteration, a time of N ms reads directly as N ns per addition.
  state.counters["additions"] = additions;
}
BENCHMARK(vector_add_ruvade)->Name("vector_add/ruvade")->Unit(benchmark::kMillisecond);

void vector_add_plain_loop(benchmark::State& state) {
  for (auto _ : state) {
    vector3d a(1.0f, 1.0f, 1.0f), b(2.0f, 2.0f, 2.0f);
    for (int i = 0; i < additions; ++i) {
      // Makes the compiler treat the vector as used and possibly changed on each pass; otherwise
      // it could fold the constant sum and empty the loop.
      benchmark::DoNotOptimize(a);
      vector3d sum(a.x + b.x, a.y + b.y, a.z + b.z);
      benchmark::DoNotOptimize(sum);
    }
  }
  state.counters["additions"] = additions;
}
BENCHMARK(vector_add_plain_loop)->Name("vector_add/plain_loop")->Unit(benchmark::kMillisecond);

#if defined(BENCH_HAVE_LUA)
// Arguments sit at stack slots 1 to 6, so i = 0 adds slots 1 and 4. Results are pushed from slot 7
// up, which leaves the positive indices of the arguments valid throughout. The sums are made in
// single precision.
int lua_vadd(lua_State* L) {
  for (int i = 0; i < 3; ++i) {
    const float sum = static_cast<float>(lua_tonumber(L, 1 + i)) + static_cast<float>(lua_tonumber(L, 4 + i));
    lua_pushnumber(L, sum);
  }
  // Tells Lua that the top three values are the results; it discards the arguments beneath them.
  return 3;
}

void vector_add_lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "vadd", lua_vadd);
  // On failure the message is left on top of the stack. Unlike the script benchmarks, which skip
  // with an error, this ends the whole program.
  if (luaL_dostring(L,
                    "function add_loop(n) local x, y, z for i = 1, n do x, y, z = vadd(1, 1, 1, 2, 2, 2) end "
                    "return x end") != LUA_OK) {
    std::fprintf(stderr, "native_call_bench: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  double result = 0;
  for (auto _ : state) {
    // The call consumes the function and its argument and leaves one result, which the pop
    // removes, so the stack does not grow from iteration to iteration.
    lua_getglobal(L, "add_loop");
    lua_pushinteger(L, additions);
    lua_call(L, 1, 1);
    result = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  lua_close(L);
  // The number was copied out of the Lua state, so it can still be checked after the close.
  if (result != 3.0) state.SkipWithError("wrong result");
  state.counters["additions"] = additions;
}
BENCHMARK(vector_add_lua)->Name("vector_add/lua")->Unit(benchmark::kMillisecond);
#endif

void text_hash_ruvade(benchmark::State& state) {
  bench_natives b;
  if (!b.ok) return state.SkipWithError(("the script did not load: " + b.why).c_str());
  script_instance* instance = b.machine.instance("g", "hasher");
  const std::vector<uint32_t> once =
      script_machine::run_for_result(instance, b.machine.start(instance, "hash_once()"), 1);
  // Also catches a script literal that has drifted from hashed_text, which would make the two
  // text_hash benchmarks hash different texts.
  if (once.size() != 1 || once[0] != compute_string_hash(hashed_text))
    return state.SkipWithError("the native did not hash the text");
  for (auto _ : state) {
    vm_thread* t = b.machine.start(instance, "hash_loop(num)", {script_machine::num_word(hashes)});
    if (!script_machine::run_to_end(instance, t, true)) return state.SkipWithError("the loop did not end");
  }
  state.counters["hashes"] = hashes;
}
BENCHMARK(text_hash_ruvade)->Name("text_hash/ruvade")->Unit(benchmark::kMillisecond);

void text_hash_plain_loop(benchmark::State& state) {
  // A local pointer that DoNotOptimize can mark as changed, so the hash of an unchanging text is
  // not computed once and reused.
  const char* text = hashed_text;
  for (auto _ : state) {
    for (int i = 0; i < hashes; ++i) {
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(compute_string_hash(text));
    }
  }
  state.counters["hashes"] = hashes;
}
BENCHMARK(text_hash_plain_loop)->Name("text_hash/plain_loop")->Unit(benchmark::kMillisecond);

// Setup starts the threads, and each iteration then times a single frame over all of them.
void frame_of(benchmark::State& state, const char* function) {
  bench_natives b(function);
  if (!b.ok) return state.SkipWithError(("the threads did not start: " + b.why).c_str());
  for (auto _ : state) g_script_manager->frame_advance(1.0f / 30.0f, 0);
  // Checked after the timing because a thread that ended early would make later frames cheaper and
  // the figure meaningless.
  if (b.thread_count() != parked_threads) state.SkipWithError("threads ended or were lost");
  state.counters["threads"] = b.thread_count();
}

void parked_ruvade(benchmark::State& state) { frame_of(state, "parked()"); }
BENCHMARK(parked_ruvade)->Name("thread_frame/ruvade")->Unit(benchmark::kMicrosecond);

// Its script loops forever, calling sqrt and then yielding, so the thread count holds however many
// frames are run.
void at_once(benchmark::State& state) { frame_of(state, "at_once()"); }
BENCHMARK(at_once)->Name("thread_frame/finish_at_once")->Unit(benchmark::kMicrosecond);

}  // namespace

// These are the parts after the slash in the benchmark names registered above, so a rename there
// must be repeated here. The lua entry is listed even when BENCH_HAVE_LUA is undefined and no such
// benchmark is registered.
int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"lua", "plain_loop", "finish_at_once"}); }
