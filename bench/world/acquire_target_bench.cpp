// A rocket's target search (rocket_guidance_sys::acquire_target) over 200
// damageable candidates within its search radius, against the same
// candidates scored by brute force without the radius query and without the
// line checks, and against the radius query with that scoring (the search
// without its line checks), in the same run. All pick the same target
// (checked once before timing); the goal is the search at most 10x the
// scoring.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "entity/actor/actor.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "world/weapons/grenades/guidance_system.h"

namespace {

// A fixed field of actors is placed round a rocket, and one target is picked from it in three
// ways. search() runs the rocket's own code, score() rates the candidate list directly, and
// query_score() rates what the damage radius query returns, through the same template as score().
// The scene compares the three picks while it is being built, and the first benchmark refuses to
// run if they differ. The benchmarks reach the scene through one global pointer that main hands to
// the runner.
constexpr int candidate_count = 200;
constexpr float search_radius = 25.0f;
constexpr float half_size = 0.5f;

struct scene {
  std::unique_ptr<actor> rocket_body;
  // Built on the physical interface of rocket_body, so it has to go before that actor does.
  std::unique_ptr<rocket_guidance_sys> rocket;
  std::vector<std::unique_ptr<actor>> candidates;
  bool same_pick = true;
  // Kept between calls so that its capacity is reused and the timed loop does not allocate each
  // time; mutable because query_score is const.
  mutable std::vector<const entity_base*> found;

  scene() {
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    rocket_body = std::make_unique<actor>(string_hash("rocket"), 0);
    rocket_body->set_abs_position(vector3d(0, 0, 0));
    rocket = std::make_unique<rocket_guidance_sys>(create_physical_interface_on_demand(rocket_body.get()));
    // Spread over the sphere of the search radius, ahead and behind.
    std::mt19937 rng(162);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    while (static_cast<int>(candidates.size()) < candidate_count) {
      const vector3d at(u(rng) * search_radius, u(rng) * search_radius, u(rng) * search_radius);
      // Draws come from a cube, and those outside a shell from 1 to 24 units are thrown away. A
      // box corner lies at most 0.87 from its centre, so even the farthest box ends at 24.87,
      // inside the radius of 25.
      if (at.length() > search_radius - 1.0f || at.length() < 1.0f) continue;
      candidates.push_back(std::make_unique<actor>(string_hash("candidate"), 0));
      actor* a = candidates.back().get();
      a->set_abs_position(at);
      // Visibility here and the hit points below let the candidate pass the shown and alive
      // conditions of the query; score() tests the visible flag too.
      a->flags |= entity_base::flag_visible;
      damage_interface* d = create_damage_interface_on_demand(a);
      d->set_owner(a);
      d->hit_points.current = 100;
      // The radius query finds actors through the grid, while score() reads the list and does not
      // need it.
      the_entity_grid().place(a, vector3d(at.x - half_size, at.y - half_size, at.z - half_size),
                              vector3d(at.x + half_size, at.y + half_size, at.z + half_size));
    }
    rocket->target = 0;
    same_pick = search() == score() && query_score() == score();
  }
  // The grid is emptied while the actors filed in it still exist, and the rocket goes before its
  // body.
  ~scene() {
    rocket.reset();
    damage_interface_services_remove();
    the_entity_grid().clear();
    candidates.clear();
    rocket_body.reset();
    damage_victim_list_free();
  }

  entity_base* search() {
    // Clearing the target makes each call start from the same state, so later iterations repeat
    // the work of the first.
    rocket->target = 0;
    return rocket->acquire_target(search_radius, -1.0f, 0.0f, nullptr);
  }

  // The search's tests and score, over the candidates as they stand.
  entity_base* score() const { return score(candidates); }
  entity_base* query_score() const {
    vector3d from;
    rocket_body->get_abs_position(from);
    // Held until the function returns, because the victim list is shared and is read after the
    // query has filled it.
    damage_lock_scope hold;
    damage_radius_query(from, search_radius, damage_query_alive | damage_query_shown);
    found.clear();
    for (damage_interface* d : damage_victim_list()) found.push_back(d->owner);
    return score(found);
  }
  // These two overloads let one score template walk both the owning list and the plain pointers in
  // found.
  static const entity_base* entity_of(const std::unique_ptr<actor>& a) { return a.get(); }
  static const entity_base* entity_of(const entity_base* e) { return e; }
  template <class List>
  entity_base* score(const List& list) const {
    const matrix4x4& po = *rocket_body->world_po;
    const vector3d facing(po.m[2][0], po.m[2][1], po.m[2][2]);
    vector3d from;
    rocket_body->get_abs_position(from);
    entity_base* best_entity = nullptr;
    // Starts at the lowest float so that a candidate behind the rocket, whose score is negative,
    // can still win when nothing lies ahead.
    float best = -3.4028235e38f;
    for (const auto& item : list) {
      const entity_base* e = entity_of(item);
      if ((e->flags & 0x20000u) != 0 || ((e->flags & entity_base::flag_visible) == 0 && !e->is_hero())) continue;
      vector3d at;
      e->get_abs_position(at);
      const vector3d to = vector3d_sub(at, from);
      const float distance = to.length();
      // Written as a negated comparison so that a NaN distance is rejected along with one too
      // small to divide by.
      if (!(distance > 0.0001f) || distance > search_radius) continue;
      const float a = vector3d_dot(facing, vector3d_scale(to, 1.0f / distance));
      // Nearer wins on both sides, and anything ahead beats anything behind. Straight ahead, 10
      // units score 0.1 and 20 score 0.05; straight behind they score -10 and -20. Angle counts
      // too: 60 degrees off at 4 units scores 0.125 and beats the 0.1.
      const float s = a > 0.0f ? a / distance : a * distance;
      // A tie keeps the earlier candidate, so the order of the list decides it.
      if (s > best) {
        best = s;
        best_entity = const_cast<entity_base*>(e);
      }
    }
    return best_entity;
  }
};

scene* current = nullptr;

void acquire_target_ruvade(benchmark::State& state) {
  // Timings of searches that disagree would not measure the same job, so no figure is given.
  if (!current->same_pick) {
    state.SkipWithError("the search and the scoring picked different targets");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(current->search());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * candidate_count);
}

void acquire_target_scoring(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(current->score());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * candidate_count);
}

void acquire_target_query_scoring(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(current->query_score());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * candidate_count);
}

BENCHMARK(acquire_target_ruvade)->Name("acquire_target/ruvade");
BENCHMARK(acquire_target_scoring)->Name("acquire_target/scoring");
BENCHMARK(acquire_target_query_scoring)->Name("acquire_target/query_scoring");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, current, {"scoring", "query_scoring"}); }
