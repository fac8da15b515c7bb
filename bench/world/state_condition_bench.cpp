// World-state condition trees of 15 nodes (five alternatives, each needing a
// child or the child's alternative) over quests, script variables, the act,
// the counters and the dvx meter, laid out so that every node is tested and
// only the last alternative holds. Two figures: evaluating a tree whose
// named subjects are already resolved (the common case: every later test
// is a few reads and a compare), and the first evaluation of a fresh tree,
// which resolves its ten named subjects (quest search over 50 quests,
// variable search over the two master files) and writes them into the
// nodes. Fresh trees are built ahead in batches, outside the timing.
// Before the run the tree's answer and its resolved kinds are checked.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/scripts/script_machine.h"
#include "script/script_manager.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// The authoring records of one tree, A_i (C_i or D_i) or ... A_5 (C_5 or D_5).
struct tree_sources {
  condition_source a[5], c[5], d[5];
  tree_sources() {
    const char* texts[5][3][3] = {
        {{"gv_score", "1", ">"}, {"Finished Q7", "", ""}, {"hood1", "0", ">"}},
        {{"act", "1", ">="}, {"sv_level", "9", "="}, {"Activated Q3", "", ""}},
        {{"Q12", "", ""}, {"dvx", "5", ">"}, {"gv_missing", "", ""}},
        {{"hood2", "", "!"}, {"gv_score", "0", "<"}, {"Finished Q40", "2", "="}},
        {{"Activated Q20", "", ""}, {"hood3", "0", "!="}, {"sv_level", "2", "<="}},
    };
    for (int i = 0; i < 5; ++i) {
      d[i] = {texts[i][2][0], texts[i][2][1], texts[i][2][2], nullptr, nullptr};
      c[i] = {texts[i][1][0], texts[i][1][1], texts[i][1][2], &d[i], nullptr};
      a[i] = {texts[i][0][0], texts[i][0][1], texts[i][0][2], i < 4 ? &a[i + 1] : nullptr, &c[i]};
    }
  }
};

struct world {
  world() {
    for (int i = 0; i < 100; ++i) machine.game_vars.num("gv_" + std::to_string(i), static_cast<float>(i));
    machine.game_vars.num("gv_score", 3.0f);
    for (int i = 0; i < 50; ++i) machine.shared_vars.num("sv_" + std::to_string(i), static_cast<float>(i));
    machine.shared_vars.num("sv_level", 2.0f);
    machine.load_master_vars();
    g_mission_manager = &missions;
    g_quest_manager = &quests;
    for (int i = 0; i < 50; ++i) quests.quests.push_back({"Q" + std::to_string(i), i % 2 == 0 ? 16u : 4u});
    quests.quests[7].progress = 4;    // not finished
    quests.quests[3].progress = 16;   // not active
    quests.quests[12].progress = 16;  // completed
    quests.quests[20].progress = 4;   // active
  }
  ~world() {
    g_mission_manager = nullptr;
    g_quest_manager = nullptr;
  }
  script_machine machine;
  mission_manager missions;
  quest_manager quests;
  tree_sources sources;
};

world& the_world() {
  static world* w = new world();  // lives for the run
  return *w;
}

uint32_t count_unresolved(const state_condition* n) {
  uint32_t count = 0;
  for (; n != nullptr; n = n->or_next) {
    if ((n->kind_op & condition_kind_mask) == condition_kind_unresolved_name) ++count;
    count += count_unresolved(n->and_child);
  }
  return count;
}

uint32_t count_nodes(const state_condition* n) {
  uint32_t count = 0;
  for (; n != nullptr; n = n->or_next) count += 1 + count_nodes(n->and_child);
  return count;
}

// The tree answers true, has 15 nodes and resolves every name on its first
// evaluation; a second evaluation agrees.
bool check_tree(state_condition& tree) {
  if (count_nodes(&tree) != 15 || count_unresolved(&tree) != 10) return false;
  if (!tree.evaluate() || count_unresolved(&tree) != 0) return false;
  return tree.evaluate();
}

void BM_evaluate_resolved(benchmark::State& state) {
  world& w = the_world();
  state_condition tree;
  tree.build(&w.sources.a[0]);
  if (!check_tree(tree)) {
    state.SkipWithError("the tree does not answer as laid out");
    tree.free_built();
    return;
  }
  for (auto _ : state) {
    bool holds = tree.evaluate();
    benchmark::DoNotOptimize(holds);
  }
  tree.free_built();
  state.counters["nodes"] = 15;
}
BENCHMARK(BM_evaluate_resolved);

void BM_evaluate_first(benchmark::State& state) {
  world& w = the_world();
  constexpr size_t batch = 4096;
  std::vector<state_condition> trees(batch);
  auto build_all = [&] {
    for (state_condition& t : trees) t.build(&w.sources.a[0]);
  };
  auto free_all = [&] {
    for (state_condition& t : trees) t.free_built();
  };
  build_all();
  if (!check_tree(trees[0])) {
    state.SkipWithError("the tree does not answer as laid out");
    free_all();
    return;
  }
  trees[0].free_built();
  trees[0].build(&w.sources.a[0]);
  size_t next = 0;
  for (auto _ : state) {
    if (next == batch) {
      state.PauseTiming();
      free_all();
      build_all();
      next = 0;
      state.ResumeTiming();
    }
    bool holds = trees[next++].evaluate();
    benchmark::DoNotOptimize(holds);
  }
  free_all();
  state.counters["resolved_names"] = 10;
}
BENCHMARK(BM_evaluate_first);

}  // namespace
