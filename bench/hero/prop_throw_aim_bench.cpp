// The prop throw's aim step (update_aim: no focus target, so the best target
// in the camera's cone over the AI's active list, and the aim at it) on the
// kit's test hero holding the kit's prop, with 10, 100 and 1,000 AI actors
// scattered round him, against a plain linear scan of the same list that
// scores every actor with the same region test and keeps the best, in the
// same run. The set-up checks that both choose the same actor and stops the
// run if they do not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/behaviours/target_search/target_search.h"
#include "bench_ratio.h"
#include "core/locks/recursive_lock.h"
#include "entity_world_bench_scope.h"
#include "fixtures/hero_kit/anims/hero_prop_throw_als.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/combat/plr_prop_throw_state.h"

namespace {

// The cone search's region, as the aim step asks for it.
constexpr float near_end = 1.0f, far_end = 45.0f, low = -1.0f, high = 45.0f;
const float cone_cosine = std::cos(25.0f * 3.14159265f / 180.0f);
const float elevation_limit = std::cos(45.0f * 3.14159265f / 180.0f);

struct scene {
  explicit scene(int count) {
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<hero_ground_test::ground_rig>(std::vector<std::string>{"prop_throw", "standing"},
                                                         test_hero_options{}, hero_als_prop_throw_states());
    const vector3d prop_at = hero_arena_layout::prop_at;
    rig->place(vector3d(prop_at.x, 0.0f, prop_at.z + 3.0f), vector3d(0.0f, 0.0f, -1.0f));
    rig->hero->player->set_prop_to_throw(rig->arena->prop != nullptr ? rig->arena->prop->handle : 0);
    rig->hold(player_command_prop_throw);
    state = rig->enter<plr_prop_throw_state>("prop_throw", "standing");
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f);
    std::uniform_real_distribution<float> height(-4.0f, 4.0f);
    for (int i = 0; i < count; ++i) actors.add({u(rng), height(rng), u(rng)});
  }
  ~scene() {
    actors.clear();
    rig.reset();
    reset_hero_globals();
  }
  std::unique_ptr<hero_ground_test::ground_rig> rig;
  plr_prop_throw_state* state = nullptr;
  ai_actor_list_test::fake_actor_list actors;
};

// The aim step's choice made by hand: every actor of the active list but
// the hero, in list order, scored by the region test about the camera's
// direction (the hero's facing while the cameras are not built), the
// strictly best score above 0 winning.
entity_base* linear_scan(const scene& s) {
  entity_base* hero = s.rig->hero->entity;
  // From where his transform stands, as the hero's states measure.
  const vector3d from(hero->world_po->m[3][0], hero->world_po->m[3][1], hero->world_po->m[3][2]);
  const vector3d direction(hero->world_po->m[2][0], hero->world_po->m[2][1], hero->world_po->m[2][2]);
  const vector3d world_up(0.0f, 1.0f, 0.0f);
  vector3d up = vector3d_unit_or_zero(vector3d_add_scaled(world_up, direction, -vector3d_dot(world_up, direction)),
                                      1e-6f);
  if (vector3d_length_squared(up) == 0.0f) up = world_up;
  recursive_lock_guard hold(ai_global_lock());
  entity_base* best = nullptr;
  float best_score = 0.0f;
  for (ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) {
    entity_base* e = l->core != nullptr ? l->core->get_actor() : nullptr;
    if (e == nullptr || e == hero) continue;
    vector3d at;
    e->get_abs_position(at);
    const target_region_offset o = target_region_offset_of(at, from, up);
    const float score =
        target_region_score(o, direction, near_end, far_end, low, high, cone_cosine, elevation_limit);
    if (score > best_score) {
      best_score = score;
      best = e;
    }
  }
  return best;
}

entity_base* aim_step_choice(const scene& s) {
  s.state->update_aim();
  entity_handle h = 0;
  s.rig->hero->player->get_throw_target_entity(&h);
  return entity_base_from_handle(h);
}

// One count at a time: the actors of two scenes would share the AI's list.
scene& the_scene(int64_t count) {
  static entity_world_scope world;
  static std::unique_ptr<scene> current;
  static int64_t current_count = -1;
  if (current == nullptr || current_count != count) {
    current.reset();
    current = std::make_unique<scene>(static_cast<int>(count));
    current_count = count;
    if (current->state == nullptr || !current->rig->ok()) {
      std::fprintf(stderr, "prop_throw_aim: the rig did not load\n");
      std::abort();
    }
    entity_base* ours = aim_step_choice(*current);
    entity_base* reference = linear_scan(*current);
    if (ours != reference) {
      std::fprintf(stderr, "prop_throw_aim: with %lld actors the aim step chose %p, the linear scan %p\n",
                   static_cast<long long>(count), static_cast<void*>(ours), static_cast<void*>(reference));
      std::abort();
    }
    if (count >= 100 && ours == nullptr) {
      std::fprintf(stderr, "prop_throw_aim: with %lld actors nothing stands in the cone\n",
                   static_cast<long long>(count));
      std::abort();
    }
  }
  return *current;
}

void prop_throw_aim_ruvade(benchmark::State& st) {
  scene& s = the_scene(st.range(0));
  for (auto _ : st) {
    s.state->update_aim();
    benchmark::DoNotOptimize(s.state->aim);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
BENCHMARK(prop_throw_aim_ruvade)->Name("prop_throw_aim/ruvade")->Arg(10)->Arg(100)->Arg(1000);

void prop_throw_aim_linear_scan(benchmark::State& st) {
  scene& s = the_scene(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(linear_scan(s));
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
BENCHMARK(prop_throw_aim_linear_scan)->Name("prop_throw_aim/linear_scan")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"linear_scan"}); }
