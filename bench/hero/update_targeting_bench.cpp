// The hero's targeting step (update_targeting: the timers, the lock-on, the
// focus, lock and side-target searches over the AI list) on the kit's test
// hero with 10, 100 and 1,000 AI actors scattered round him, against a plain
// linear scan of the same list for the nearest actor in the same run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <memory>
#include <random>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity_world_bench_scope.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

struct scene {
  explicit scene(int count) {
    hero_kit_bind_classes();
    hero = make_test_hero();
    pi = hero->player;
    pi->state_id = pi->last_frame_state_id = hero_state_standing;
    pi->travel_heading = vector3d{0.0f, 0.0f, 1.0f};
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f);
    std::uniform_real_distribution<float> height(-4.0f, 4.0f);
    for (int i = 0; i < count; ++i) actors.add({u(rng), height(rng), u(rng)});
  }
  ~scene() {
    actors.clear();
    hero.reset();
    reset_hero_globals();
  }
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
  std::unique_ptr<test_hero> hero;
  quellan_dvx_player_interface* pi = nullptr;
  ai_actor_list_test::fake_actor_list actors;
};

// One count at a time: the actors of two scenes would share the AI's list.
scene& the_scene(int64_t count) {
  static entity_world_scope world;
  static std::unique_ptr<scene> current;
  static int64_t current_count = -1;
  if (current == nullptr || current_count != count) {
    current.reset();
    current = std::make_unique<scene>(static_cast<int>(count));
    current_count = count;
  }
  return *current;
}

void update_targeting_ruvade(benchmark::State& state) {
  quellan_dvx_player_interface& pi = *the_scene(state.range(0)).pi;
  for (auto _ : state) {
    pi.update_targeting(frame_time);
    benchmark::DoNotOptimize(pi.side_targets);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(update_targeting_ruvade)->Name("update_targeting/ruvade")->Arg(10)->Arg(100)->Arg(1000);

// The nearest actor of the same list, under the same lock.
void update_targeting_linear_scan(benchmark::State& state) {
  scene& s = the_scene(state.range(0));
  vector3d from;
  s.hero->entity->get_abs_position(from);
  for (auto _ : state) {
    recursive_lock_guard hold(ai_global_lock());
    float best = FLT_MAX;
    ai_core* nearest = nullptr;
    for (ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) {
      entity_base* e = l->core->get_actor();
      if (e == nullptr || e == s.hero->entity) continue;
      vector3d at;
      e->get_abs_position(at);
      const float d = vector3d_length_squared(vector3d{at.x - from.x, at.y - from.y, at.z - from.z});
      if (d < best) {
        best = d;
        nearest = l->core;
      }
    }
    benchmark::DoNotOptimize(nearest);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(update_targeting_linear_scan)->Name("update_targeting/linear_scan")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"linear_scan"}); }
