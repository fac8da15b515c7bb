// The script interpreter against Lua 5.4 running the same algorithms in the
// same run: recursive Fibonacci (calls and returns) and a tight arithmetic
// loop (locals, fused instructions, jumps). Our byte code is what a compiler
// emits for the two functions, fused instructions included. Lua is a
// reference only: it is linked into this benchmark, never into the engine,
// and without it the benchmark still reports our own figures.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_test_support.h"

#if defined(BENCH_HAVE_LUA)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int fib_n = 27;
constexpr int loop_n = 1000000;

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2); the result replaces the
// argument. loop(n): i and s zeroed locals; while i < n: s = s + i * 0.5,
// i = i + 1; the result replaces the argument.
const char* const script_source = R"(
executable bench
object g global
function fib(num) args=4
  push.1 local -4
  less_than_num num 2.0
  jump_if_false @rec
  adjust_and_return short 0
rec:
  push.1 local -4
  push_num num 1.0
  subtract
  call func g fib(num)
  push.1 local -8
  push_num num 2.0
  subtract
  call func g fib(num)
  add
  pop_store.1 local -8
  adjust_and_return short 0
function loop(num) args=4
  reserve_zeroed short 8
test:
  push.1 local -12
  greater_than_local local -12
  jump_if_false @done
  push_num num 0.5
  multiply_local local -12
  add_local local -8
  pop_store.1 local -8
  increment_local local -8
  jump @test
done:
  push.1 local -4
  pop_store.1 local -16
  adjust_and_return short -8
)";

const char* const lua_source = R"(
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function loop(n)
  local i, s = 0, 0
  while i < n do
    s = s + i * 0.5
    i = i + 1
  end
  return s
end
)";

struct script_setup {
  vm_test_image image;
  script_instance* instance = nullptr;
  script_setup() {
    vm_pools_setup();
    create_script_ref_table();
    std::string error;
    if (!image.load(script_source, &error)) {
      std::fprintf(stderr, "script_vm_bench: %s\n", error.c_str());
      std::abort();
    }
    instance = image.make_instance("g", true);
  }
};

script_setup& setup() {
  static script_setup s;
  return s;
}

float run_script(script_function* function, float argument) {
  vm_test_thread t(setup().instance, function, script_stack_largest);
  script_stack_push_num(&t.thread.stack, argument);
  if (!vm_execute(&t.thread) || vm_thread_faulted(&t.thread) || t.words().size() != 1) return -1.0f;
  float result;
  std::memcpy(&result, t.thread.stack.base, 4);
  return result;
}

void check(benchmark::State& state, double got, double expected) {
  if (got != expected) state.SkipWithError(("wrong result " + std::to_string(got)).c_str());
}

void fib_ruvade(benchmark::State& state) {
  script_function* fib = setup().image.function("g", "fib(num)");
  float result = 0;
  for (auto _ : state) {
    result = run_script(fib, static_cast<float>(state.range(0)));
    benchmark::DoNotOptimize(result);
  }
  check(state, result, 196418);
}
BENCHMARK(fib_ruvade)->Name("fib/ruvade")->Arg(fib_n)->Unit(benchmark::kMillisecond);

void loop_ruvade(benchmark::State& state) {
  script_function* loop = setup().image.function("g", "loop(num)");
  float result = 0;
  for (auto _ : state) {
    result = run_script(loop, static_cast<float>(state.range(0)));
    benchmark::DoNotOptimize(result);
  }
  if (result <= 0) state.SkipWithError("wrong result");
}
BENCHMARK(loop_ruvade)->Name("loop/ruvade")->Arg(loop_n)->Unit(benchmark::kMillisecond);

#if defined(BENCH_HAVE_LUA)
struct lua_setup {
  lua_State* L = luaL_newstate();
  lua_setup() {
    luaL_openlibs(L);
    if (luaL_dostring(L, lua_source) != LUA_OK) {
      std::fprintf(stderr, "script_vm_bench: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }
  ~lua_setup() { lua_close(L); }
  double call(const char* name, double argument) {
    lua_getglobal(L, name);
    lua_pushinteger(L, static_cast<lua_Integer>(argument));
    lua_call(L, 1, 1);
    double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return result;
  }
};

lua_setup& lua() {
  static lua_setup s;
  return s;
}

void fib_lua(benchmark::State& state) {
  double result = 0;
  for (auto _ : state) {
    result = lua().call("fib", static_cast<double>(state.range(0)));
    benchmark::DoNotOptimize(result);
  }
  check(state, result, 196418);
}
BENCHMARK(fib_lua)->Name("fib/lua")->Arg(fib_n)->Unit(benchmark::kMillisecond);

void loop_lua(benchmark::State& state) {
  double result = 0;
  for (auto _ : state) {
    result = lua().call("loop", static_cast<double>(state.range(0)));
    benchmark::DoNotOptimize(result);
  }
  if (result <= 0) state.SkipWithError("wrong result");
}
BENCHMARK(loop_lua)->Name("loop/lua")->Arg(loop_n)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"lua"}); }
