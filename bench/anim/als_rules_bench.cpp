// Evaluating transition rule lists against the same comparisons written out
// as plain C++ over the same values, in the same run. 100 lists of 10 rules
// (constant, range, vector-component, hash and two-variable comparisons over
// stored variables, and one computed variable through the frame's cache),
// every rule holding so that each list is walked to its end; one benchmark
// iteration evaluates all 100 lists once.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/als/rules/als_rule_classes.h"
#include "anim/als/rules/als_rules.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/jobs/animation_runtime_services.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_rule_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"

namespace {

using namespace als;

constexpr int list_count = 100;
constexpr uint32_t rules_per_list = 10;

// The computed variable the lists read is the current time: an animation 3 s
// long at its end gives 3.
class bench_machine : public base_state_machine {
 public:
  float get_anim_length() const override { return 3.0f; }
  float get_anim_phase() const override { return 1.0f; }
};

struct bench_world {
  animation_logic_system system;
  bench_machine machine;
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<rule_list> lists;
  uint32_t walk = compute_string_hash("walk");

  bench_world() {
    bind_rule_mash_classes();
    register_mash_classes();
    als_variable_cache_clear(system.get_cache());
    for (uint32_t i = 0; i < 20; ++i) machine.set_float_variable(i, static_cast<float>(i));
    machine.set_vector_variable(141, vector3d(3, 0, 4));
    machine.set_hash_variable(156, walk);
    for (int l = 0; l < list_count; ++l) {
      uint32_t v = static_cast<uint32_t>(l % 10);  // variable v holds v
      std::vector<als_rule_desc> descs = {
          {8, {v, static_cast<float>(v)}},                         // V(v) >= v
          {6, {v + 1, static_cast<float>(v) + 2}},                 // V(v+1) < v+2
          {20, {v, static_cast<float>(v) - 1, static_cast<float>(v) + 1}},  // bounded
          {21, {v + 2, static_cast<float>(v), static_cast<float>(v) + 1}},  // inverse bounded
          {1, {141u, 5.0f, 6u}},                                   // length == 5
          {9, {141u, 0.5f, 3u}},                                   // norm_x >= 0.5
          {16, {156u, walk}},                                      // hash ==
          {12, {v + 3, v, 2u}},                                    // V(v+3) > V(v)
          {2, {v, -1.0f}},                                         // V(v) != -1
          {4, {161u, 2.0f}},                                       // computed time > 2
      };
      mash_writer w(false);
      als_write_rule_list(w, descs);
      buffers.push_back(std::make_unique<fixture_buffer>(w.m.bytes));
      mash_info info(2, buffers.back()->data(), buffers.back()->size(), false);
      rule_list list{nullptr, rules_per_list};
      if (!unmash_rule_list(list, info, nullptr, 0)) list.count = 0;
      lists.push_back(list);
    }
  }
};

bench_world& world() {
  static bench_world w;
  return w;
}

void als_rules_ruvade(benchmark::State& state) {
  bench_world& w = world();
  if (w.lists[0].count != rules_per_list) {
    state.SkipWithError("the rule lists were refused");
    return;
  }
  rule_context context{&w.system, &w.machine, 0};
  for (auto _ : state) {
    int passed = 0;
    for (const rule_list& list : w.lists) passed += rule_list_all_pass(list, context);
    if (passed != list_count) state.SkipWithError("a list failed");
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * list_count * rules_per_list);
}

// The same comparisons, in the same order and with the same early exit,
// over the same values read the same way (the machine's variables, the
// cached computed one), with the ids, constants and operators written in.
bool plain_list(const state_machine& m, animation_logic_system& system, uint32_t v, uint32_t walk) {
  float x = static_cast<float>(v);
  if (!(m.number_variable(v) >= x)) return false;
  if (!(m.number_variable(v + 1) < x + 2)) return false;
  float b = m.number_variable(v);
  if (!(x - 1 <= b && b <= x + 1)) return false;
  float c = m.number_variable(v + 2);
  if (!(c <= x || c >= x + 1)) return false;
  if (!(vector_component(m.vector_variable(141), 6) == 5.0f)) return false;
  if (!(vector_component(m.vector_variable(141), 3) >= 0.5f)) return false;
  if (!(m.hash_variable(156) == walk)) return false;
  if (!(m.number_variable(v + 3) > m.number_variable(v))) return false;
  if (!(m.number_variable(v) != -1.0f)) return false;
  if (!(als_computed_float_value(system.get_cache(), &system, const_cast<state_machine*>(&m), 161) > 2.0f))
    return false;
  return true;
}

void als_rules_plain(benchmark::State& state) {
  bench_world& w = world();
  for (auto _ : state) {
    int passed = 0;
    for (int l = 0; l < list_count; ++l) passed += plain_list(w.machine, w.system, l % 10, w.walk);
    if (passed != list_count) state.SkipWithError("a list failed");
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * list_count * rules_per_list);
}

BENCHMARK(als_rules_ruvade)->Name("als_rules/ruvade/100x10");
BENCHMARK(als_rules_plain)->Name("als_rules/plain/100x10");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"plain"}); }
