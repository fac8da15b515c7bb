// A behaviour expression of 13 tokens, three of them float variables,
// compiled once and evaluated on an AI node, against the same expression as
// a C++ lambda reading the same variables by hash, in the same run. The
// difference is what walking the postfix list and its value stack costs.

#include <benchmark/benchmark.h>

#include <cmath>

#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/classes/slim_math_block.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"

namespace {

constexpr const char* expression_text = "(speed + 2) * range - hp / 4 ^ 2";

struct expression_world {
  expression_world() : expression(expression_text) {
    node.set_float_param(compute_string_hash("speed"), 3.5f);
    node.set_float_param(compute_string_hash("range"), 12.0f);
    node.set_float_param(compute_string_hash("hp"), 80.0f);
  }
  ai_basic_inode node;
  slim::slim_math_expression expression;
};

void math_ruvade(benchmark::State& state) {
  expression_world w;
  for (auto _ : state) {
    float v = w.expression.evaluate(&w.node);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

void math_lambda(benchmark::State& state) {
  expression_world w;
  const uint32_t speed = compute_string_hash("speed");
  const uint32_t range = compute_string_hash("range");
  const uint32_t hp = compute_string_hash("hp");
  // Each step in double, rounded to float, as the compiled list does it.
  auto f = [&](ai_root_inode* n) {
    const float a = static_cast<float>(double(n->get_float_param(speed)) + 2.0);
    const float b = static_cast<float>(double(a) * double(n->get_float_param(range)));
    const float c = static_cast<float>(std::pow(4.0, 2.0));
    const float d = static_cast<float>(double(n->get_float_param(hp)) / double(c));
    return static_cast<float>(double(b) - double(d));
  };
  ai_root_inode* node = &w.node;
  for (auto _ : state) {
    benchmark::DoNotOptimize(node);
    float v = f(node);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(math_ruvade)->Name("slim_math_block_evaluate/ruvade/13_tokens")->Unit(benchmark::kNanosecond);
BENCHMARK(math_lambda)->Name("slim_math_block_evaluate/lambda/13_tokens")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"lambda"}); }
