// A named float option variable read through a controller against the
// direct parameter read it stands for, in the same run: 64 variables on one
// actor's AI node, each iteration reading all 64. The difference is what
// the option variable's own step (the literal test and the controller's
// owner node) costs over the node's hash lookup.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_option_vars.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"

namespace {

constexpr int variable_count = 64;

struct variables_world {
  variables_world() : controller("", nullptr, 0, nullptr) {
    controller.set_owner_node(&node, false);
    for (int i = 0; i < variable_count; ++i) {
      const std::string name = "variable_" + std::to_string(i);
      node.set_float_param(compute_string_hash(name.c_str()), static_cast<float>(i));
      vars.emplace_back(name.c_str());
      hashes.push_back(compute_string_hash(name.c_str()));
    }
  }
  ai_basic_inode node;
  slim::slim_actor_controller controller;
  std::vector<slim::float_option_var> vars;
  std::vector<uint32_t> hashes;
};

void option_vars_ruvade(benchmark::State& state) {
  variables_world w;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const slim::float_option_var& v : w.vars) sum += v.get(&w.controller);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * variable_count);
}

void option_vars_direct(benchmark::State& state) {
  variables_world w;
  ai_root_inode* node = &w.node;
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint32_t hash : w.hashes) sum += node->get_float_param(hash);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * variable_count);
}

BENCHMARK(option_vars_ruvade)->Name("float_option_var_get/ruvade/64")->Unit(benchmark::kNanosecond);
BENCHMARK(option_vars_direct)->Name("float_option_var_get/direct/64")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"direct"}); }
