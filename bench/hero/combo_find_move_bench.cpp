// The combo tracker looks each noted move up by id in the loaded move types.
// Ours: combo_move_type_file::find_move, the bisection over the list the
// load sorted, on a table of 5,000 combat moves written in shuffled order
// (ids spread with gaps, some repeated); the reference: a linear scan of the
// same sorted list for the last record of the id. Both look up the same
// shuffled keys (present ones, and one in ten missing); before the timings
// every key's answer is compared between the two. Goal: at most 0.05x of
// the scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "hero/progression/combo_move_type_file.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr int move_count = 5000;

struct fixture_data {
  std::unique_ptr<fixture_buffer> bytes;
  combo_move_type_file* table = nullptr;
  std::vector<int32_t> keys;

  fixture_data() {
    bind_combo_move_mash_classes();
    register_mash_classes();
    std::mt19937 rng(44);
    std::vector<int32_t> ids;
    for (int i = 0; i < move_count; ++i) ids.push_back(3 * i + static_cast<int32_t>(rng() % 3));
    // A few ids twice: the later record of each is the one found.
    for (int i = 0; i < move_count / 50; ++i) ids[static_cast<size_t>(rng() % move_count)] = ids[static_cast<size_t>(i)];
    std::shuffle(ids.begin(), ids.end(), rng);
    combo_moves_writer w;
    for (int32_t id : ids) w.moves.push_back(combo_moves_writer::combat_move(id, "m" + std::to_string(id), 1.0f, 0.0f));
    bytes = std::make_unique<fixture_buffer>(w.finish());
    table = mash_fixup_resource<combo_move_type_file>(bytes->data(), bytes->size());
    if (table == nullptr) {
      std::fprintf(stderr, "combo_find_move_bench: the table did not load\n");
      std::exit(1);
    }
    for (int32_t id : ids) keys.push_back(id);
    for (int i = 0; i < move_count / 10; ++i) keys.push_back(-1 - static_cast<int32_t>(rng() % 1000));
    for (int i = 0; i < move_count / 10; ++i) keys.push_back(3 * move_count + static_cast<int32_t>(rng() % 1000));
    std::shuffle(keys.begin(), keys.end(), rng);
  }
  ~fixture_data() {
    if (table != nullptr) table->release_members();
  }
};

fixture_data& fixture() {
  static fixture_data f;
  return f;
}

combo_move_track_info* linear_find(const combo_move_type_file& t, int32_t id) {
  combo_move_track_info* found = nullptr;
  for (uint32_t i = 0; i < t.moves.count; ++i)
    if (t.moves.data[i]->id == id) found = t.moves.data[i];
  return found;
}

void check_answers() {
  const fixture_data& f = fixture();
  size_t found = 0;
  for (int32_t key : f.keys) {
    combo_move_track_info* a = f.table->find_move(key);
    if (a != linear_find(*f.table, key)) {
      std::fprintf(stderr, "combo_find_move_bench: the answers differ for id %d\n", key);
      std::exit(1);
    }
    found += a != nullptr;
  }
  std::printf("combo_find_move_bench: %zu keys, %zu found, the same answers from both\n", f.keys.size(), found);
}

void find_move_ruvade(benchmark::State& state) {
  const fixture_data& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.table->find_move(f.keys[i]));
    if (++i == f.keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(find_move_ruvade)->Name("find_move/ruvade/5000");

void find_move_linear(benchmark::State& state) {
  const fixture_data& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(linear_find(*f.table, f.keys[i]));
    if (++i == f.keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(find_move_linear)->Name("find_move/linear_scan/5000");

}  // namespace

int main(int argc, char** argv) {
  check_answers();
  return bench_ratio_interleaved_main(argc, argv, {"linear_scan"});
}
