// The combat attack's target search over 500 AI actors and 50 damageable
// objects without AI round the hero, against a brute-force loop that takes
// every AI actor and then every damage interface without AI, applies the
// same candidate test (matches_query) and the same score_target, and sorts
// the hits with std::stable_sort, in the same run. Two arrangements: a dense
// 16 x 16 square where nearly everyone is inside the search radius, and a
// 60 x 60 square where most are far away. Both target lists are compared for
// sixteen facings before timing. Figures: searches per second and targets
// found.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"

namespace {

constexpr int actor_count = 500;
constexpr int object_count = 50;
constexpr int facing_count = 16;

vector3d facing_of(int i) {
  const float a = 6.2831855f * static_cast<float>(i) / facing_count;
  return vector3d{std::sin(a), 0.0f, std::cos(a)};
}

struct arena {
  ai_actor_list_test::fake_actor_list actors;
  player_interface pi;
  plr_combat_attack attack;
  // The stick, pushed fully, turns through the facings.
  player_axis_control stick;
  bool same_lists = true;

  explicit arena(float extent) {
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    stick.magnitude = 1.0f;
    pi.axis_controls[0] = &stick;
    pi.owner = actors.add({0, 0, 0}, false);
    pi.state_id = hero_state_standing;
    std::mt19937 rng(40);
    std::uniform_real_distribution<float> u(-extent, extent);
    std::uniform_real_distribution<float> height(-6.0f, 6.0f);
    for (int i = 0; i < actor_count; ++i) actors.add({u(rng), height(rng), u(rng)});
    for (int i = 0; i < object_count; ++i) actors.add({u(rng), height(rng), u(rng)}, false)->flags |= entity_base::flag_special_target;
    attack.configure(nullptr, false, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, true, false);
    for (int i = 0; i < facing_count; ++i) {
      stick.ground_direction = facing_of(i);
      attack.find_targets(&pi, nullptr, true, false);
      std::vector<target_hit_info> theirs;
      brute_force(theirs);
      same_lists = same_lists && theirs.size() == attack.get_targets()->size() &&
                   std::equal(theirs.begin(), theirs.end(), attack.get_targets()->begin(),
                              [](const target_hit_info& a, const target_hit_info& b) {
                                return a.handle == b.handle && a.value == b.value;
                              });
    }
  }
  ~arena() {
    pi.axis_controls[0] = nullptr;
    attack.release_targets();
    actors.clear();
    damage_interface_services_remove();
  }

  void consider(entity_base* e, const vector3d& at, float radius, uint32_t query, std::vector<target_hit_info>& out) {
    damage_interface* d = damage_interface_of(e);
    if (d == nullptr || !d->matches_query(at, radius, query)) return;
    target_hit_info hit = target_hit_info_for(e->handle);
    const float s = attack.score_target(&hit, &pi, 0);
    if (s <= 0.0001f) return;
    hit.value = s;
    out.push_back(hit);
  }

  // Every AI actor, then every damage interface without AI: the candidate
  // test and the score; the hits sorted best first.
  void brute_force(std::vector<target_hit_info>& out) {
    out.clear();
    attack.get_facing(&attack.facing, &pi, nullptr);
    attack.get_up(&attack.up, &pi, nullptr);
    const vector3d at{0, 0, 0};
    const float radius = std::sqrt(5.0f * 5.0f + 6.0f * 6.0f);
    const uint32_t query = 0x81800u >> 11;
    damage_lock_scope lock;
    for (const auto& a : actors.actors)
      if (a->core != nullptr) consider(a.get(), at, radius, query, out);
    for (damage_interface* d : *damage_interface_all_list())
      if (d->owner != nullptr && ai_core_of(d->owner) == nullptr) consider(d->owner, at, radius, query, out);
    if (out.size() > 1)
      std::stable_sort(out.begin(), out.end(),
                       [](const target_hit_info& a, const target_hit_info& b) { return a.value > b.value; });
  }
};

// One arrangement at a time: the actors of both would share the AI's lists.
arena& the_arena(int64_t extent) {
  static entity_world_scope world;
  static std::unique_ptr<arena> current;
  static int64_t current_extent = -1;
  if (current == nullptr || current_extent != extent) {
    current.reset();
    current = std::make_unique<arena>(static_cast<float>(extent));
    current_extent = extent;
  }
  return *current;
}

void find_targets_ruvade(benchmark::State& state) {
  arena& a = the_arena(state.range(0));
  if (!a.same_lists) {
    state.SkipWithError("the search and the brute force found different targets");
    return;
  }
  uint64_t found = 0;
  int i = 0;
  for (auto _ : state) {
    a.stick.ground_direction = facing_of(i++ & (facing_count - 1));
    a.attack.find_targets(&a.pi, nullptr, true, false);
    found += a.attack.get_targets()->size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["targets per search"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void find_targets_brute_force(benchmark::State& state) {
  arena& a = the_arena(state.range(0));
  std::vector<target_hit_info> out;
  out.reserve(actor_count);
  uint64_t found = 0;
  int i = 0;
  for (auto _ : state) {
    a.stick.ground_direction = facing_of(i++ & (facing_count - 1));
    a.brute_force(out);
    found += out.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["targets per search"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Each arrangement's pair runs on the one arena built for it: rebuilding it
// in between would compare two layouts of the same actors in memory.
BENCHMARK(find_targets_ruvade)->Name("plr_combat_attack_find_targets/ruvade")->Arg(8);
BENCHMARK(find_targets_brute_force)->Name("plr_combat_attack_find_targets/brute_force")->Arg(8);
BENCHMARK(find_targets_ruvade)->Name("plr_combat_attack_find_targets/ruvade")->Arg(30);
BENCHMARK(find_targets_brute_force)->Name("plr_combat_attack_find_targets/brute_force")->Arg(30);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"brute_force"}); }
