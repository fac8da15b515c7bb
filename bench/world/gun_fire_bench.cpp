// Shotgun shots per second: gun_weapon_interface::fire of an 8-pellet
// shotgun (spread 0.1) from the middle of 200 damageable capsule actors
// filed in the entity grid, against a loop making the same line checks
// directly through the collision queries, in the same run. Each shot aims
// at one of 1000 directions in turn. Per pellet the gun makes the world
// check (static geometry only) and the entity check with its shot filter;
// the loop makes the same two checks along pre-scattered directions with
// the same filter. Whatever fire does beyond them (the scatter, the
// filter's left-out list, the pending hits summed per victim and the damage
// dealt) is the weapon layer. One iteration is one shot of 8 pellets on
// both sides, so the time ratio is the ratio per pellet. Goal: within 2x.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_actor_placement.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "world/weapons/guns/gun_shot_filter.h"
#include "world/weapons/weapon_interface.h"

namespace {

using namespace local_collision;

constexpr int actor_count = 200;
constexpr int shot_count = 1000;
constexpr int pellets = 8;
constexpr float spread = 0.1f;
constexpr float range = 60.0f;
constexpr int32_t plenty = 1000000000;

// The gun's own entity test.
class shot_filter final : public entfilter_base {
 public:
  bool accept(entity_base* e, entity_base* clone, const local_collision_query* q) const override {
    return gun_shot_predicate::test(e, clone, q);
  }
};

struct scene {
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<std::unique_ptr<collision_capsule>> capsules;
  std::vector<actor*> actors;
  std::vector<damage_interface*> damages;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  std::unique_ptr<entity> body;
  gun_weapon_interface* gun = nullptr;
  std::vector<vector3d> aims;       // per shot, the gun's target point
  std::vector<vector3d> scattered;  // per shot and pellet, for the plain checks

  scene() {
    bind_interface_mash_classes();
    register_mash_classes();
    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    std::mt19937 rng(139);
    std::uniform_real_distribution<float> distance(3.0f, 40.0f), turn(0.0f, 6.2831853f);
    for (int i = 0; i < actor_count; ++i) {
      auto g = std::make_unique<collision_capsule>(nullptr);
      // Centred on the height the shots fly at.
      const float shape[7] = {0, -1.0f, 0, 0, 1.0f, 0, 0.5f};
      g->set_shape(shape);
      const float d = distance(rng), t = turn(rng);
      actor* a = bench_place_actor(vector3d(d * std::cos(t), 0.0f, d * std::sin(t)), g.get(), poses);
      a->flags |= entity_base::flag_visible;
      damage_interface* dmg = create_damage_interface_on_demand(a);
      dmg->set_owner(a);
      dmg->hit_points.reset(plenty, 0, plenty);
      actors.push_back(a);
      damages.push_back(dmg);
      capsules.push_back(std::move(g));
    }
    // The shotgun, held by nobody, in the middle: its shots leave from where
    // it stands.
    body = std::make_unique<entity>(string_hash("SHOTGUN"), 0);
    body->set_abs_position(vector3d(0, 0, 0));
    create_weapon_interface_on_demand(body.get());
    gun = new gun_weapon_interface();
    interface_table_insert(body->interfaces, gun);
    gun->set_owner(body.get());
    gun->pellets = pellets;
    gun->spread = spread;
    gun->range = range;
    for (int i = 0; i < shot_count; ++i) {
      const float t = turn(rng);
      const vector3d dir(std::cos(t), 0.0f, std::sin(t));
      aims.push_back(vector3d_scale(dir, 10.0f));
      const vector3d side = vector3d_unit(vector3d_cross(vector3d(0, 1, 0), dir));
      for (int p = 0; p < pellets; ++p)
        scattered.push_back(gun_scatter_direction(dir, side, spread, std::rand() % 32768, std::rand() % 32768));
    }
  }

  // Hit points put back now and then, so that nobody dies of the run.
  void heal() {
    for (damage_interface* d : damages) d->hit_points.reset(plenty, 0, plenty);
  }
};

scene* current = nullptr;

void fire_ruvade(benchmark::State& state) {
  scene& s = *current;
  s.heal();
  size_t i = 0;
  uint64_t hits = 0;
  const uint32_t shots_before = s.gun->shots_fired;
  for (auto _ : state) {
    s.gun->aim_point = s.aims[i];
    s.gun->aim_target = 0;
    s.gun->fire(s.body.get());
    i = (i + 1) % s.aims.size();
  }
  for (damage_interface* d : s.damages) hits += d->hit_points.current < plenty ? 1u : 0u;
  state.counters["victims_hurt"] = static_cast<double>(hits);
  state.counters["shots"] = static_cast<double>(s.gun->shots_fired - shots_before);
  state.SetItemsProcessed(state.iterations() * pellets);
}

void fire_line_checks(benchmark::State& state) {
  scene& s = *current;
  const shot_filter entities;
  const static_colgeom_filter_base* statics = shared_static_filter(shared_static_filter_line_segment_test);
  const vector3d origin(0, 0, 0);
  size_t i = 0;
  uint64_t hits = 0;
  for (auto _ : state) {
    for (int p = 0; p < pellets; ++p) {
      const vector3d end = vector3d_add_scaled(origin, s.scattered[i * pellets + static_cast<size_t>(p)], range);
      line_info world(origin, end);
      const bool world_hit = world.check_collision(entfilter_reject_all(), statics);
      line_info line(origin, world_hit ? world.hit_position : end);
      hits += line.check_collision(&entities, static_filter_reject_all()) ? 1u : 0u;
      benchmark::DoNotOptimize(line.hit_position);
    }
    i = (i + 1) % s.aims.size();
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * pellets);
  state.SetItemsProcessed(state.iterations() * pellets);
}

}  // namespace

BENCHMARK(fire_ruvade)->Name("gun_fire/ruvade");
BENCHMARK(fire_line_checks)->Name("gun_fire/line_checks");

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, current, {"line_checks"}); }
