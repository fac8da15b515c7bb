// Shot rays per second: compute_shot (the spread turns, the shooter left
// out by the filter, the miss point) against a plain line_info check of the
// same segments with the shared target filter (started just outside the
// shooter), in the same run, among 200 capsule actors filed in the entity
// grid. Every shot starts at one of 64 shooters among them. The hit shares
// are reported beside the times. Goal: within 2x of the plain check.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ai/weapons/ai_fire_weapon.h"
#include "bench_actor_placement.h"
#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"

namespace {

constexpr int actor_count = 200;
constexpr int shooter_count = 64;
constexpr int shot_count = 4096;
constexpr float range = 30.0f;

struct scene {
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<std::unique_ptr<collision_capsule>> capsules;
  std::vector<actor*> actors;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  std::vector<actor*> shooters;    // per shot
  std::vector<vector3d> aims;      // per shot
  std::vector<vector3d> origins;   // per shot
  std::vector<vector3d> ends;      // per shot, for the plain check

  scene() {
    entity_handle_table_init();
    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    std::mt19937 rng(45);
    std::uniform_real_distribution<float> across(0.0f, 120.0f), turn(0.0f, 6.2831853f);
    for (int i = 0; i < actor_count; ++i) {
      auto g = std::make_unique<collision_capsule>(nullptr);
      // Centred on the feet height, where the shots start.
      const float shape[7] = {0, -1.0f, 0, 0, 1.0f, 0, 0.5f};
      g->set_shape(shape);
      actors.push_back(bench_place_actor(vector3d(across(rng), 0.0f, across(rng)), g.get(), poses));
      capsules.push_back(std::move(g));
    }
    for (int i = 0; i < shot_count; ++i) {
      actor* s = actors[static_cast<size_t>(i % shooter_count)];
      vector3d at;
      s->get_abs_position(at);
      const float t = turn(rng);
      const vector3d dir(std::cos(t), 0.0f, std::sin(t));
      shooters.push_back(s);
      aims.push_back(vector3d(at.x + dir.x, at.y, at.z + dir.z));
      // The plain check has no shooter to leave out: it starts just outside
      // the shooter's capsule, so both rays meet the same actors.
      origins.push_back(vector3d_add_scaled(at, dir, 0.6f));
      ends.push_back(vector3d_add_scaled(at, dir, range));
    }
  }
};

scene& the_scene() {
  static scene s;
  return s;
}

void shots_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  size_t i = 0;
  uint32_t hits = 0;
  for (auto _ : state) {
    uint32_t entity = 0;
    vector3d p, n;
    hits += compute_shot(s.shooters[i], s.aims[i], &entity, &p, &n, nullptr, estimate_accuracy, estimate_spread, range)
                ? 1u
                : 0u;
    benchmark::DoNotOptimize(p);
    i = (i + 1) % s.aims.size();
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void shots_plain(benchmark::State& state) {
  scene& s = the_scene();
  const local_collision::entfilter_base* entities =
      local_collision::shared_entfilter(local_collision::shared_entfilter_targets_lineseg);
  const local_collision::static_colgeom_filter_base* statics =
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  size_t i = 0;
  uint32_t hits = 0;
  for (auto _ : state) {
    line_info line(s.origins[i], s.ends[i]);
    hits += line.check_collision(entities, statics) ? 1u : 0u;
    benchmark::DoNotOptimize(line.hit_position);
    i = (i + 1) % s.aims.size();
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(shots_ruvade)->Name("compute_shot/ruvade");
BENCHMARK(shots_plain)->Name("compute_shot/plain");

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"plain"}); }
