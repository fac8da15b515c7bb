// The behaviour builder: 20,000 declaration records (a third each skip-rules
// commands, random senses with a literal probability and states, with
// their arguments as the parser leaves them) built through the real builder,
// against plain `new` of the same objects with the same values in the same
// run. Both free what they made outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/classes/slim_timer_classes.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "bench_ratio.h"

namespace {

// Times the behaviour builder turning 20,000 prepared declarations into objects, against direct
// construction of the same three classes. Both benchmarks read one shared set of records, made on
// first use and before either timed loop. The builder gets its arguments from each record's
// values, while the reference takes only the name from there and has the other arguments written
// in. The values in the set and the constructor calls must therefore be changed together.
constexpr int declarations = 20000;

parse_value literal(int32_t kind, const std::string& text, uint32_t data = 0) {
  parse_value v;
  v.text = text.c_str();
  v.kind = kind;
  v.data = data;
  return v;
}

// Copies the bytes because a cast would convert the number: 0.5f has to arrive as 0x3F000000, not
// as 0.
uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The records point at the three class symbols inside this same object, so a copied or moved set
// would still refer to the old one's members.
struct declaration_set {
  slim_symbol command_class, sense_class, state_class;
  std::vector<slim_symbol> records;

  declaration_set() {
    command_class.name = "slim_skip_rules_command";
    sense_class.name = "slim_random_sense";
    state_class.name = "slim_state";
    records.resize(declarations);
    for (int i = 0; i < declarations; ++i) {
      slim_symbol& s = records[i];
      const std::string name = "d" + std::to_string(i);
      s.name = name.c_str();
      // The remainder picks the kind, giving 6,667 commands, 6,667 senses and 6,666 states. The
      // reference loop repeats this choice by index.
      switch (i % 3) {
        case 0:
          s.kind = SYM_COMMAND;
          s.signature = &command_class;
          s.values = {literal(SLIM_STRING, name), literal(SLIM_INT, "3", 3), literal(SLIM_INT, "2", 2)};
          break;
        case 1:
          s.kind = SYM_SENSE;
          s.signature = &sense_class;
          s.values = {literal(SLIM_STRING, name), literal(SLIM_FLOAT, "0.5f", float_bits(0.5f))};
          break;
        default:
          s.kind = SYM_STATE;
          s.signature = &state_class;
          // The enum's data is all ones, the 32-bit pattern of -1, which the reference passes as a
          // plain -1.
          s.values = {literal(SLIM_STRING, name), literal(SLIM_ENUM, "ASG_STATE_TYPE_DONT_CARE", 0xFFFFFFFFu),
                      literal(SLIM_BOOL, "false", 0), literal(SLIM_BOOL, "false", 0)};
      }
    }
  }
};

declaration_set& set() {
  static declaration_set s;
  return s;
}

void slim_build_ruvade(benchmark::State& state) {
  declaration_set& d = set();
  symbol_table table;
  size_t built = 0;
  for (auto _ : state) {
    // A new builder for each iteration, so its construction and destruction are timed along with
    // the builds.
    slim::parser::real_builder builder(table);
    for (slim_symbol& s : d.records) built += builder.build_symbol(s).object != nullptr;
    state.PauseTiming();
    // The records outlive the objects, so their pointers are cleared before the release; otherwise
    // the next iteration would start with dangling ones.
    for (slim_symbol& s : d.records) s.built_object = nullptr;
    slim_release_built_objects();
    state.ResumeTiming();
  }
  // Ten iterations must count 200,000 objects; a single null result fails the benchmark instead of
  // passing as a faster run.
  if (built != static_cast<size_t>(state.iterations()) * declarations) state.SkipWithError("a declaration built nothing");
  state.SetItemsProcessed(state.iterations() * declarations);
}

void slim_build_new(benchmark::State& state) {
  declaration_set& d = set();
  // Sized once before timing, so the loop pays for the objects but not for growing the list.
  std::vector<slim::slim_base*> made(declarations);
  for (auto _ : state) {
    for (int i = 0; i < declarations; ++i) {
      const slim_symbol& s = d.records[i];
      switch (i % 3) {
        case 0: made[i] = new slim::slim_skip_rules_command(s.values[0].text, 3, 2); break;
        case 1: made[i] = new slim::slim_random_sense(s.values[0].text, slim::float_option_var(0.5f)); break;
        default: made[i] = new slim::slim_state(s.values[0].text, -1, false, false);
      }
    }
    benchmark::DoNotOptimize(made.data());
    state.PauseTiming();
    for (slim::slim_base* m : made) delete m;
    state.ResumeTiming();
  }
  // Counts declarations, not iterations, so both benchmarks report a rate per object built.
  state.SetItemsProcessed(state.iterations() * declarations);
}

BENCHMARK(slim_build_ruvade)->Name("slim_build/ruvade/20000")->Unit(benchmark::kMillisecond);
BENCHMARK(slim_build_new)->Name("slim_build/new/20000")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"new"}); }
