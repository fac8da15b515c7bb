// The quest manager's named quest events: 1000 `on_quest_event` calls per
// iteration over 300 active quests of four kind-5 objectives each, the
// objectives naming 100 events (so every event advances 12 objectives),
// the events given in lower case. The floor is the same work in a plain
// loop over flat arrays: the name upper-cased into a string, every active
// quest's objectives compared by kind and name and the matching counters
// raised. Before the run a reference index (name → objectives) takes the
// same events and every counter of the manager and of the floor is checked
// against it. Also the availability refresh over 300 quests that carry a
// condition, per call.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/city/spawn/condition_writer.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_object.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

constexpr int quest_count = 300;
constexpr int names = 100;
constexpr int calls_per_iteration = 1000;
constexpr int32_t never_reached = 1 << 30;

std::string objective_name(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "EVENT_%03d", n);
  return buf;
}

// The events of one iteration, lower case.
std::vector<std::string> event_names() {
  std::vector<std::string> out;
  for (int c = 0; c < calls_per_iteration; ++c) {
    std::string s = objective_name((c * 37) % names);
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    out.push_back(s);
  }
  return out;
}

// Silent quests (kind 4): advancing shows nothing, so the walk is measured.
std::vector<quest_desc> quest_descs(bool with_conditions) {
  std::vector<quest_desc> out;
  for (int q = 0; q < quest_count; ++q) {
    quest_desc d;
    d.name = "q" + std::to_string(q);
    d.kind = 4;
    for (int k = 0; k < 4; ++k) d.objectives[k] = quest_objective_desc{5, objective_name((q * 4 + k) % names), never_reached, ""};
    if (with_conditions) d.condition = condition_node("act", "1", ">=");
    out.push_back(d);
  }
  return out;
}

struct quests {
  explicit quests(bool with_conditions) : image(quest_descriptions_image(0, quest_descs(with_conditions))) {
    group = mash_fixup_resource<quest_descriptions>(image.data(), image.size());
    if (group == nullptr || group->quests.count != quest_count) {
      std::fprintf(stderr, "quest_event_bench: the quests did not load\n");
      std::abort();
    }
    for (uint32_t q = 0; q < group->quests.count; ++q) {
      quest_manager::quest_record r{group->quests.data[q]->name.c_str(), quest_manager::quest_active};
      r.desc = group->quests.data[q];
      manager.quests.push_back(r);
    }
  }
  fixture_buffer image;
  quest_descriptions* group = nullptr;
  quest_manager manager;
};

// The floor's flat arrays.
struct flat_quests {
  int32_t state[quest_count];
  int32_t kind[quest_count][4];
  char name[quest_count][4][16];
  int32_t length[quest_count][4];
  int32_t target[quest_count][4];
  int32_t counter[quest_count][4];

  flat_quests() {
    for (int q = 0; q < quest_count; ++q) {
      state[q] = quest_manager::quest_active;
      for (int k = 0; k < 4; ++k) {
        kind[q][k] = 5;
        const std::string n = objective_name((q * 4 + k) % names);
        std::memset(name[q][k], 0, sizeof name[q][k]);
        std::memcpy(name[q][k], n.data(), n.size());
        length[q][k] = static_cast<int32_t>(n.size());
        target[q][k] = never_reached;
        counter[q][k] = 0;
      }
    }
  }
  void on_event(int32_t event_kind, const char* event_name) {
    std::string wanted = event_name;
    for (char& ch : wanted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (int q = 0; q < quest_count; ++q) {
      if (state[q] != quest_manager::quest_active) continue;
      for (int k = 0; k < 4; ++k)
        if (kind[q][k] == event_kind && counter[q][k] < target[q][k] &&
            static_cast<size_t>(length[q][k]) == wanted.size() && std::memcmp(name[q][k], wanted.data(), wanted.size()) == 0)
          ++counter[q][k];
    }
  }
};

struct bench_world {
  bench_world() : events(event_names()), ours(false), conditioned(true) {
    g_spawn_table_manager = &tables;
    missions.current_act = 0;
    g_mission_manager = &missions;
    // The reference index takes one iteration's events.
    std::map<std::string, std::vector<std::pair<int, int>>> index;
    for (int q = 0; q < quest_count; ++q)
      for (int k = 0; k < 4; ++k) index[objective_name((q * 4 + k) % names)].push_back({q, k});
    std::vector<int32_t> expected(quest_count * 4, 0);
    for (const std::string& e : events) {
      std::string u = e;
      for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const auto& [q, k] : index[u]) ++expected[q * 4 + k];
    }
    quests check(false);
    flat_quests flat;
    for (const std::string& e : events) {
      check.manager.on_quest_event(5, e.c_str(), 0);
      flat.on_event(5, e.c_str());
    }
    for (int q = 0; q < quest_count; ++q)
      for (int k = 0; k < 4; ++k)
        if (check.manager.quests[q].counter[k] != expected[q * 4 + k] || flat.counter[q][k] != expected[q * 4 + k]) {
          std::fprintf(stderr, "quest_event_bench: quest %d objective %d counts %d and %d, the index %d\n", q, k,
                       check.manager.quests[q].counter[k], flat.counter[q][k], expected[q * 4 + k]);
          std::abort();
        }
  }
  std::vector<std::string> events;
  spawn_table_manager tables;
  mission_manager missions;
  quests ours;
  quests conditioned;
  flat_quests flat;
};

bench_world& the_world() {
  static bench_world* w = new bench_world();  // lives for the run
  return *w;
}

void BM_events(benchmark::State& state) {
  bench_world& w = the_world();
  for (auto _ : state)
    for (const std::string& e : w.events) w.ours.manager.on_quest_event(5, e.c_str(), 0);
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
}

void BM_floor(benchmark::State& state) {
  bench_world& w = the_world();
  for (auto _ : state) {
    for (const std::string& e : w.events) w.flat.on_event(5, e.c_str());
    benchmark::DoNotOptimize(w.flat.counter);
  }
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
}

// Every quest's condition holds and each is active: a pass evaluates 300
// conditions and changes nothing.
void BM_refresh(benchmark::State& state) {
  bench_world& w = the_world();
  g_spawn_table_manager = nullptr;  // the neighbourhood refresh is not this figure
  for (auto _ : state) {
    w.conditioned.manager.mark_availability_dirty();
    w.conditioned.manager.refresh_availability();
  }
  g_spawn_table_manager = &w.tables;
}

BENCHMARK(BM_events)->Name("quest_events/ruvade/1000_calls_300_quests")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor)->Name("quest_events/floor/1000_calls_300_quests")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refresh)->Name("quest_refresh/ruvade/300_conditions")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
