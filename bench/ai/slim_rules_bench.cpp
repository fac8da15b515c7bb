// Behaviour-machine rule conditions as compiled byte code against the same
// conditions read into trees and walked, in the same run: 64 generated
// conditions of 4 to 12 sense operands ("!", "&", "|", groups) over 10,000
// sense assignments; one iteration evaluates every condition on every
// assignment. Ours runs each condition as a compiled rule does: the bytes
// decoded once, when compiled, into the program the rule runs; "bytes" runs
// the byte code itself, instruction by instruction. All read a sense the
// same way (a bit of the assignment) and stop at the same operand; before
// timing, every answer is checked equal.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/rule_program.h"
#include "ai/slim/runtime/rule_reference_tree.h"
#include "bench_ratio.h"

namespace {

constexpr int condition_count = 64;
constexpr int assignment_count = 10000;
constexpr int sense_count = 12;

bool name_lookup(void*, const char* name, uint32_t length, uint32_t* number) {
  if (length != 1 || name[0] < 'a' || name[0] >= 'a' + sense_count) return false;
  *number = static_cast<uint32_t>(name[0] - 'a');
  return true;
}

// A condition of exactly n operands, split at random into and/or groups.
std::string nested_condition(std::mt19937& rng, int n, bool top) {
  std::string negate = rng() % 5 == 0 ? "!" : "";
  if (n == 1) return negate + static_cast<char>('a' + rng() % sense_count);
  const int left = 1 + static_cast<int>(rng() % (n - 1));
  const char* op = rng() % 2 ? " & " : " | ";
  std::string body = nested_condition(rng, left, false) + op + nested_condition(rng, n - left, false);
  if (top && negate.empty()) return body;
  return negate + "(" + body + ")";
}

// A condition of exactly n operands as behaviour texts write them: runs of
// names joined by "&" and "|", some negated, now and then a group.
std::string flat_condition(std::mt19937& rng, int n) {
  std::string text;
  for (int i = 0; i < n;) {
    if (i > 0) text += rng() % 2 ? " & " : " | ";
    if (rng() % 5 == 0) text += "!";
    const int group = (n - i >= 3 && rng() % 4 == 0) ? 2 + static_cast<int>(rng() % 2) : 1;
    if (group == 1) {
      text += static_cast<char>('a' + rng() % sense_count);
    } else {
      text += "(";
      for (int g = 0; g < group; ++g) {
        if (g > 0) text += rng() % 2 ? " & " : " | ";
        text += static_cast<char>('a' + rng() % sense_count);
      }
      text += ")";
    }
    i += group;
  }
  return text;
}

struct bench_world {
  std::vector<std::vector<uint8_t>> codes;
  std::vector<slim::rule_program> programs;
  std::vector<std::unique_ptr<slim::rule_tree_node>> trees;
  std::vector<uint32_t> assignments;
  bool agree = true;

  explicit bench_world(bool flat) {
    std::mt19937 rng(64);
    for (int i = 0; i < condition_count; ++i) {
      const std::string text = flat ? flat_condition(rng, 4 + i % 9) : nested_condition(rng, 4 + i % 9, true);
      std::vector<uint8_t> code;
      slim::compile_sense_expression(text.c_str(), code, name_lookup, nullptr);
      codes.push_back(code);
      programs.emplace_back();
      if (!slim::decode_rule_code(code.data(), static_cast<uint32_t>(code.size()), programs.back())) agree = false;
      trees.push_back(slim::parse_rule_tree(text.c_str(), name_lookup, nullptr));
      if (!trees.back()) agree = false;
    }
    for (int i = 0; i < assignment_count; ++i) assignments.push_back(rng() & ((1u << sense_count) - 1));
    if (!agree) return;
    for (uint32_t values : assignments)
      for (int c = 0; c < condition_count; ++c) {
        auto read = [values](uint32_t n) { return ((values >> n) & 1) != 0; };
        const bool by_code = slim::run_rule_code(codes[c].data(), static_cast<uint32_t>(codes[c].size()), read);
        const bool by_program = slim::run_rule_program(programs[c], read);
        const bool by_tree = trees[c]->evaluate(read);
        if (by_code != by_tree || by_program != by_tree) agree = false;
      }
  }
};

// 1: flat conditions, 0: nested ones.
bench_world& world(int64_t flat) {
  static bench_world nested_world(false), flat_world(true);
  return flat != 0 ? flat_world : nested_world;
}

void slim_rules_ruvade(benchmark::State& state) {
  bench_world& w = world(state.range(0));
  if (!w.agree) {
    state.SkipWithError("the byte code and the trees disagree");
    return;
  }
  for (auto _ : state) {
    int passed = 0;
    for (uint32_t values : w.assignments) {
      auto read = [values](uint32_t n) { return ((values >> n) & 1) != 0; };
      for (const slim::rule_program& program : w.programs) passed += slim::run_rule_program(program, read);
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * condition_count * assignment_count);
}

void slim_rules_bytes(benchmark::State& state) {
  bench_world& w = world(state.range(0));
  if (!w.agree) {
    state.SkipWithError("the byte code and the trees disagree");
    return;
  }
  for (auto _ : state) {
    int passed = 0;
    for (uint32_t values : w.assignments) {
      auto read = [values](uint32_t n) { return ((values >> n) & 1) != 0; };
      for (const std::vector<uint8_t>& code : w.codes)
        passed += slim::run_rule_code(code.data(), static_cast<uint32_t>(code.size()), read);
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * condition_count * assignment_count);
}

void slim_rules_tree(benchmark::State& state) {
  bench_world& w = world(state.range(0));
  if (!w.agree) {
    state.SkipWithError("the byte code and the trees disagree");
    return;
  }
  for (auto _ : state) {
    int passed = 0;
    for (uint32_t values : w.assignments) {
      auto read = [values](uint32_t n) { return ((values >> n) & 1) != 0; };
      for (const auto& tree : w.trees) passed += tree->evaluate(read);
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * condition_count * assignment_count);
}

// Argument 1: flat conditions; 0: every operand pair its own group.
BENCHMARK(slim_rules_ruvade)->Name("slim_rules/ruvade/64x10000")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(slim_rules_bytes)->Name("slim_rules/bytes/64x10000")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(slim_rules_tree)->Name("slim_rules/tree/64x10000")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"tree", "bytes"}); }
