// The behaviour-script front end. Qualified lookups in a table shaped like
// the game's (500 machines of 40 states each, the constants' scopes beside
// them), asked from inside a machine, against a std::map from name to value
// per scope holding the same names; and one read_token pass over a generated
// 4 MB text of 500 machines x 40 states with rules and commands, the figure
// the parse is later measured against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ai/slim/text/slim_lexer.h"
#include "ai/slim/text/symbol_table.h"
#include "bench_ratio.h"

namespace {

constexpr int machines = 500;
constexpr int states_per_machine = 40;
constexpr int lookups = 1000000;

std::string machine_name(int m) { return "machine_" + std::to_string(m); }
std::string state_name(int s) { return "state_" + std::to_string(s); }

// Both containers are filled in one pass with the same 500 x 40 = 20,000 machine and state pairs,
// so the two lookup benchmarks answer the same questions. State names repeat in each machine,
// which is why a query has to carry the machine's name as well.
struct lookup_scene {
  symbol_table table;
  std::map<std::string, std::map<std::string, int>> reference;
  std::vector<std::string> names;

  lookup_scene() {
    for (int m = 0; m < machines; ++m) {
      // define() names no scope, so the state belongs to whichever scope is entered; each
      // enter_scope needs its leave_scope before the next machine.
      table.enter_scope(machine_name(m));
      auto& scope = reference[machine_name(m)];
      for (int s = 0; s < states_per_machine; ++s) {
        table.define(SYM_STATE, state_name(s), slim_symbol{});
        scope[state_name(s)] = s;
      }
      table.leave_scope();
    }
    // Asked from inside the last machine, as a machine's "&" references are.
    table.enter_scope(machine_name(machines - 1));
    // A fixed seed gives the same million names in each run, so figures from different runs stay
    // comparable.
    uint32_t seed = 12345;
    names.reserve(lookups);
    for (int i = 0; i < lookups; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, and the shifts below skip the low bits, which
      // repeat quickly in such a generator. The first step gives 3554416254: shifted by 8 and
      // modulo 500 that is 438, shifted by 20 and modulo 40 it is 29, hence
      // "machine_438::state_29".
      seed = seed * 1103515245u + 12345u;
      int m = static_cast<int>((seed >> 8) % machines);
      int s = static_cast<int>((seed >> 20) % states_per_machine);
      names.push_back(machine_name(m) + "::" + state_name(s));
    }
  }
};

// Built on the first call and then shared; both benchmarks call it ahead of their timed loop, so
// the setup is not measured.
lookup_scene& scene() {
  static lookup_scene s;
  return s;
}

void BM_lookup_table(benchmark::State& state) {
  lookup_scene& s = scene();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& n : s.names) found += s.table.lookup(symbol_kind_bit(SYM_STATE), n) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  // found adds up over all iterations, hence the product. Each name was defined above, so a single
  // null answer makes the count fall short.
  if (found != s.names.size() * state.iterations()) state.SkipWithError("a lookup failed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_lookup_table)->Name("slim_lookup/ruvade")->Unit(benchmark::kMillisecond);

void BM_lookup_map(benchmark::State& state) {
  lookup_scene& s = scene();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& n : s.names) {
      // For "machine_438::state_29" the separator is at 11: the first 11 characters select the
      // inner map and the text from 13 on is the state.
      size_t at = n.rfind("::");
      auto scope = s.reference.find(n.substr(0, at));
      if (scope == s.reference.end()) continue;
      found += scope->second.count(n.substr(at + 2));
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_lookup_map)->Name("slim_lookup/std_map")->Unit(benchmark::kMillisecond);

std::string corpus() {
  std::string text;
  text.reserve(4u << 20);
  char line[512];
  for (int m = 0; m < machines; ++m) {
    std::snprintf(line, sizeof line, "#pragma once\nSLIM_MACHINE( machine_%d )\n", m);
    text += line;
    for (int s = 0; s < states_per_machine; ++s) {
      // Each rule targets the following state, and the modulo sends state 39 back to state_0, so
      // no rule names a state its machine lacks.
      std::snprintf(line, sizeof line,
                    "  slim_state state_%d( \"state_%d\", 0x%x, -1.5f );\n"
                    "  new slim_set_flag_command( \"flag_%d\", ai_target::TARGET_LOS | ai_target::TARGET_ALIVE, true );\n"
                    "  slim_rule( \"has_target && (distance < 4)\", &state_%d, (float)%d );\n",
                    s, s, s * 7, s, (s + 1) % states_per_machine, s);
      text += line;
    }
    std::snprintf(line, sizeof line, "END_SLIM_MACHINE( machine_%d )\n", m);
    text += line;
  }
  return text;
}

void BM_read_tokens(benchmark::State& state) {
  static const std::string text = corpus();
  slim_buffer token;
  size_t count = 0;
  for (auto _ : state) {
    // Reading uses the text up, so each iteration needs a new reader; the static corpus itself is
    // generated just once.
    slim_reader reader;
    reader.push_text(text.data(), static_cast<int32_t>(text.size()));
    for (;;) {
      reader.read_token(token);
      // An empty token marks the end of the text and is not counted.
      if (token.empty()) break;
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_read_tokens)->Name("slim_text/read_token")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"std_map"}); }
