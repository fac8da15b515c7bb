// The behaviour-script front end. Qualified lookups in a table shaped like
// the game's (500 machines of 40 states each, the constants' scopes beside
// them), asked from inside a machine, against a std::map from name to value
// per scope holding the same names: the same work (goal: within 1.5x).
//
// And the parse of a generated package of 500 machines x 40 states with
// their commands, rules and metastates (about 4.5 MB in 501 files, the
// enumerations first), each file parsed into the one table of a main
// package load. Its floor, in the same run: the required steps in their
// cheapest form, which are the tokens (read_token over the same bytes, a
// quoted text read whole as the one value it is: the parse looks up no
// word inside one), each name read looked up (one probe of an
// open-addressed hash table per word token) and each symbol placed with
// its values (its name copied into an arena and filed in that table under
// its scope, and each of its values' texts copied there beside its data and
// kind, for every symbol the parse placed and every value it kept,
// recorded from one parse beforehand, the unique names of unnamed
// instances among them). The goal: within 1.5x of the floor. Beside it the
// read_token pass alone, a contrast that only splits the text into tokens:
// the 4x once set against it stands as a bound on what the table's work may
// add, reported, not a goal of its own.
//
// The floor once probed the words inside quoted texts and kept no values:
// it did more than the parse at the one and less at the other, and now does
// neither. Last measured, old and new builds interleaved (medians of 5,
// one core, 8 pairs, a quiet host: the floor at 12.7-13.2 ms in every run),
// with an unnamed instance's name made and placed in one step, unique names
// kept out of the name index (no word of a text holds their '-'), a run of
// names that sort among a map's others filed after the one filed last, the
// defaults appended as values sharing their texts and a value's text set in
// line: the parse 310 M instructions under callgrind, from 333 M (-6.9%;
// the floor 180 M in both binaries, its code untouched), and 18.9-19.9 ms
// against the old build's 20.2-21.6 ms (faster in 8 pairs of 8):
// 1.44-1.55x this floor (1.44-1.51x in processor time), at most 1.50x in
// 6 runs of 8, the old build 1.53-1.67x; 2.57-2.61x the contrast. The
// floor is bound by memory (its table of twice the symbols' slots, probed
// at random by every word) and runs 13-20 ms as the host's load moves,
// while the parse, bound by its instructions, moves by under a tenth: the
// ratio follows the floor, and is worst on a quiet host, so ratios of
// different hours do not compare.
// read_token itself moves by a tenth between builds of the same code
// (where the code lands), and the parse and the floor with it; work the two
// share, made cheaper, raises the ratio. What stands between, by profile
// (instructions of one parse): the tokens, about 80 M, are the floor's own;
// placing the 86,000 symbols takes 44 M and making the 62,600 unique names
// 21 M more, with no line of either above a twentieth (the symbol's
// making, the sorted insert into its scope's map and its move of the names
// after it, the kept text); the argument lists' values 113 M with their
// tokens; the lookups of words 23 M; the scan that finds each list's end
// before its values are read 14 M; a heap block for each instance's own
// list of values 14 M (the floor keeps all values in one array). A parse
// touched some 8 MB it had not touched before (the symbols, the maps, the
// kept texts: about 500 page faults a parse, 33,500 in a run of the
// benchmark), which the floor, filling the same arrays each pass, does
// not: the table's arena now takes its chunks from those the last table
// gave back (up to 16 MB kept), and a run's faults are 9,250, all of them
// the first parse's and the corpus's. With it, against the build before
// the chunks were kept, interleaved in 14 pairs (one core, medians of 5,
// the host quiet, load 1.3-1.7): the parse 18.5-20.2 ms against
// 19.3-20.8 ms (faster in 14 pairs of 14, by 2-4%), 1.25-1.42x the floor
// in its own runs, the old build 1.31-1.56x; and against the build before
// this round's and the last's changes (333 M instructions), in 6 more
// pairs: 18.6-20.3 ms against 20.4-22.3 ms, 1.12-1.43x the floor
// (13.1-18.1 ms), the old build 1.16-1.59x. Within 1.5x in 20 runs of
// 20.
// Tried and not kept: the values of the symbols the table makes in place
// kept in its arena (no heap block per instance: 4 M fewer instructions,
// but the parse took 27.7-27.8 ms where the build without it took
// 21.3-23.1 ms in the same rounds: every table's arena is memory touched
// for the first time, while the heap's blocks come back warm from the
// table before); the list's end found from the masks of whole blocks, the
// quoted parts by the parity of their quotes (no fewer instructions than a
// scan per mark); the symbols and kept texts in heap blocks of their own
// rather than the arena's chunks, to have them come back warm (70,100
// page faults a run of the benchmark became 67,100: the heap gives blocks
// of that size from segments it hands back when the table goes, and the
// parse was no faster); the remembered symbols a lookup tries first asked
// in line at every lookup (1.1 M more instructions); the list's end found
// from each step's masks of quotes, opens and closes taken in order, a
// quoted part skipped in one mask operation (0.9 M fewer instructions, no
// faster in time); a machine's loop learning of the text's end from each
// statement's own first read rather than asking before it (1.2 M fewer
// instructions, no faster in time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ai/slim/text/parse/slim_lexer.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "bench_ratio.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"

namespace {

constexpr int machines = 500;
constexpr int states_per_machine = 40;
constexpr int lookups = 1000000;

std::string machine_name(int m) { return "machine_" + std::to_string(m); }
std::string state_name(int s) { return "state_" + std::to_string(s); }

struct lookup_scene {
  symbol_table table;
  std::map<std::string, std::map<std::string, int>> reference;
  std::vector<std::string> names;

  lookup_scene() {
    for (int m = 0; m < machines; ++m) {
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
    uint32_t seed = 12345;
    names.reserve(lookups);
    for (int i = 0; i < lookups; ++i) {
      seed = seed * 1103515245u + 12345u;
      int m = static_cast<int>((seed >> 8) % machines);
      int s = static_cast<int>((seed >> 20) % states_per_machine);
      names.push_back(machine_name(m) + "::" + state_name(s));
    }
  }
};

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
  if (found != s.names.size() * state.iterations()) state.SkipWithError("a lookup failed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_lookup_table)->Name("slim_lookup/ruvade")->Unit(benchmark::kMillisecond);

void BM_lookup_map(benchmark::State& state) {
  lookup_scene& s = scene();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& n : s.names) {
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

const std::vector<slim_text_output>& corpus() {
  static const std::vector<slim_text_output> files = slim_text_corpus(machines, states_per_machine).files();
  return files;
}

int64_t corpus_bytes() {
  int64_t bytes = 0;
  for (const slim_text_output& f : corpus()) bytes += static_cast<int64_t>(f.text.size());
  return bytes;
}

void BM_parse(benchmark::State& state) {
  const std::vector<slim_text_output>& files = corpus();
  size_t symbols = 0;
  for (auto _ : state) {
    symbol_table& table = symbol_table::create();
    for (const slim_text_output& f : files) {
      slim_parser parser(table, f.text.data(), static_cast<int32_t>(f.text.size()), f.name.c_str());
    }
    symbols = table.symbols().size();
    state.PauseTiming();
    symbol_table::destroy();
    state.ResumeTiming();
  }
  // Every machine and its states must have been read, or the figure means nothing.
  if (symbols < static_cast<size_t>(machines) * states_per_machine) state.SkipWithError("the corpus did not parse");
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_parse)->Name("slim_parse/ruvade")->Unit(benchmark::kMillisecond);

void BM_read_tokens(benchmark::State& state) {
  const std::vector<slim_text_output>& files = corpus();
  slim_buffer token;
  size_t count = 0;
  for (auto _ : state) {
    for (const slim_text_output& f : files) {
      slim_reader reader;
      reader.push_text(f.text.data(), static_cast<int32_t>(f.text.size()));
      for (;;) {
        reader.read_token(token);
        if (token.empty()) break;
        ++count;
      }
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_read_tokens)->Name("slim_parse/read_token")->Unit(benchmark::kMillisecond);

// The floor's table: open addressing over (scope, name) keys, the names
// held in an arena that is filled afresh each pass.
struct floor_table {
  struct slot {
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t scope = 0;
    uint32_t hash = 0;
    // The symbol's values, kept beside the table in the order filed.
    uint32_t first_value = 0;
    uint32_t value_count = 0;
  };
  std::vector<slot> slots;
  uint32_t mask = 0;

  explicit floor_table(size_t entries) {
    size_t n = 1;
    while (n < entries * 2) n <<= 1;
    slots.resize(n);
    mask = static_cast<uint32_t>(n - 1);
  }
  void clear() { std::fill(slots.begin(), slots.end(), slot{}); }
  static uint32_t hash_of(std::string_view name, uint32_t scope) {
    uint32_t h = 2166136261u ^ scope;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h | 1u;
  }
  // The slot of the key, or the empty one where it would go.
  slot& find(std::string_view name, uint32_t scope, uint32_t h) {
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
      slot& at = slots[i];
      if (at.hash == 0) return at;
      if (at.hash == h && at.scope == scope && at.length == name.size() &&
          std::memcmp(at.text, name.data(), name.size()) == 0)
        return at;
    }
  }
};

// One value a symbol keeps: its text, kept in the arena, its data and kind.
struct floor_value {
  const char* text = nullptr;
  uint32_t length = 0;
  uintptr_t data = 0;
  int32_t kind = SLIM_NO_VALUE;
};

struct parse_floor_scene {
  struct placed {
    std::string name;
    uint32_t scope;
    uint32_t first_value;
    uint32_t value_count;
  };
  struct recorded_value {
    std::string text;
    uintptr_t data;
    int32_t kind;
  };
  std::vector<placed> symbols;
  std::vector<recorded_value> values;
  size_t name_bytes = 0;

  parse_floor_scene() {
    symbol_table& table = symbol_table::create();
    for (const slim_text_output& f : corpus())
      slim_parser parser(table, f.text.data(), static_cast<int32_t>(f.text.size()), f.name.c_str());
    std::unordered_map<const slim_scope*, uint32_t> scopes;
    for (const slim_symbol* sym : table.symbols()) {
      const uint32_t scope = scopes.emplace(sym->scope, static_cast<uint32_t>(scopes.size())).first->second;
      symbols.push_back({std::string(sym->name.c_str(), static_cast<size_t>(sym->name.length())), scope,
                         static_cast<uint32_t>(values.size()), static_cast<uint32_t>(sym->values.size())});
      name_bytes += symbols.back().name.size() + 1;
      for (const parse_value& v : sym->values) {
        uintptr_t data = 0;
        std::memcpy(&data, &v.address, sizeof v.address);
        values.push_back({std::string(v.text.c_str(), static_cast<size_t>(v.text.length())), data, v.kind});
        name_bytes += values.back().text.size() + 1;
      }
    }
    symbol_table::destroy();
  }
};

void BM_parse_floor(benchmark::State& state) {
  const std::vector<slim_text_output>& files = corpus();
  static const parse_floor_scene scene;
  floor_table table(scene.symbols.size());
  std::vector<char> arena(scene.name_bytes);
  std::vector<floor_value> kept(scene.values.size());
  slim_buffer token;
  size_t found = 0;
  for (auto _ : state) {
    table.clear();
    char* next = arena.data();
    for (const parse_floor_scene::placed& p : scene.symbols) {
      std::memcpy(next, p.name.data(), p.name.size() + 1);
      const std::string_view name(next, p.name.size());
      next += p.name.size() + 1;
      const uint32_t h = floor_table::hash_of(name, p.scope);
      floor_table::slot& at = table.find(name, p.scope, h);
      at = {name.data(), static_cast<uint32_t>(name.size()), p.scope, h, p.first_value, p.value_count};
      for (uint32_t i = p.first_value; i < p.first_value + p.value_count; ++i) {
        const parse_floor_scene::recorded_value& v = scene.values[i];
        std::memcpy(next, v.text.data(), v.text.size() + 1);
        kept[i] = {next, static_cast<uint32_t>(v.text.size()), v.data, v.kind};
        next += v.text.size() + 1;
      }
    }
    for (const slim_text_output& f : files) {
      slim_reader reader;
      reader.push_text(f.text.data(), static_cast<int32_t>(f.text.size()));
      for (;;) {
        reader.read_token(token);
        if (token.empty()) break;
        const unsigned char c = static_cast<unsigned char>(token.text[0]);
        if (c == '"') {
          // A quoted text is a value of its own: read whole, no word of it
          // looked up, as the parse reads it.
          std::string_view literal;
          if (!reader.read_plain_string_literal(literal)) reader.read_string_literal(token);
          continue;
        }
        if (c == '_' || (c | 0x20u) - 'a' < 26u) {
          const std::string_view name = token.view();
          found += table.find(name, 0, floor_table::hash_of(name, 0)).hash != 0;
        }
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(kept.data());
  }
  if (scene.symbols.size() < static_cast<size_t>(machines) * states_per_machine)
    state.SkipWithError("the corpus did not parse");
  state.counters["symbols"] = static_cast<double>(scene.symbols.size());
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_parse_floor)->Name("slim_parse/floor")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The constants and native names every table of a main package load has.
  install_slim_predeclared_vocabulary();
  return bench_ratio_main(argc, argv, {"std_map", "floor", "read_token"});
}
