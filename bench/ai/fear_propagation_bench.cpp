// One blow to an actor spread to 500 friends' fear modules (the list lock
// held over the walk, each friend's module lock taken for its event),
// against a plain loop over the same modules with a call that does nothing:
// the figure is what the locking and the friends' event handling add to the
// walk itself.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_values.h"

namespace {

constexpr int friend_count = 500;

struct scene {
  scene() {
    ai_team_relations_init();
    ai_team_set_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_A);
    for (int i = 0; i < friend_count + 1; ++i) {
      actors.push_back(std::make_unique<ai_test::ai_actor>("friend", ai_team::TEAM_GANG_A));
      ai_test::ai_actor& a = *actors.back();
      a.core->owner = &a;
      auto* m = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
      m->params().set_float_variance(mash_name_hash("FEAR_FRIEND_DAMAGE"), float_variance{0.0f, 0.0f});
      modules.push_back(m);
    }
  }
  ~scene() { ai_team_relations_init(); }
  std::vector<std::unique_ptr<ai_test::ai_actor>> actors;
  std::vector<std_fear_inode*> modules;
};
scene* g_scene = nullptr;

__attribute__((noinline)) void nothing(std_fear_inode* m) { benchmark::DoNotOptimize(m); }

void propagate_ruvade(benchmark::State& st) {
  std_fear_inode* sender = g_scene->modules[0];
  for (auto _ : st)
    std_fear_inode::propagate(sender, fear_event::friend_damage, nullptr, 1.0f, true, false, false);
  st.SetItemsProcessed(st.iterations() * friend_count);
}
BENCHMARK(propagate_ruvade)->Name("fear_propagation/ruvade");

void propagate_plain_loop(benchmark::State& st) {
  std_fear_inode* sender = g_scene->modules[0];
  for (auto _ : st)
    for (std_fear_inode* m : g_scene->modules)
      if (m != sender) nothing(m);
  st.SetItemsProcessed(st.iterations() * friend_count);
}
BENCHMARK(propagate_plain_loop)->Name("fear_propagation/plain_loop");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"plain_loop"}); }
