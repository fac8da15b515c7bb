// A flyer's obstacle steering with a narrow wall straight ahead (the fan of
// seven probes: ahead, both sides with their forward diagonals, forward-up
// and forward-down; the forward probe hits and picks a side), against the
// same seven segment probes done raw on the same scene: each a sphere
// gather around the segment and a nearest-hit segment test. Both loops
// start from a flyer that is not yet avoiding.
//
// Goal: within 1.3x of the raw probes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "core/math/matrix4x4.h"
#include "entity_world_bench_scope.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

constexpr float dt = 1.0f / 30.0f;
const vector3d start(0.0f, 10.0f, 0.0f);
const vector3d goal(0.0f, 10.0f, 50.0f);
constexpr float radius = 5.0f;  // the default "avoidance_radius"

struct scene {
  scene()
      : world({static_world_test::box_leaf(vector3d(-1, 0, 3), vector3d(1, 20, 4)),
               static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20))}) {
    flyer = std::make_unique<ai_test::ai_actor>("bench_flyer");
    flyer->core->owner = flyer.get();
    layer = new flight_layer_inode();
    flyer->core->add_inode(layer);
    flyer->core->locomotion_layer = layer;
    layer->set_owner(flyer->core);
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), start);
    flyer->set_abs_po(m);
  }
  ~scene() { flyer->core->locomotion_layer = nullptr; }

  void reset() {
    layer->avoid_side = layer->avoid_vertical = 0.0f;
    layer->avoid_reference = vector3d();
  }

  static_world_test::loaded_world world;
  std::unique_ptr<ai_test::ai_actor> flyer;
  flight_layer_inode* layer = nullptr;
};
scene* g_scene = nullptr;

void steering(benchmark::State& state) {
  scene& s = *g_scene;
  for (auto _ : state) {
    s.reset();
    benchmark::DoNotOptimize(s.layer->steer_around_obstacles(goal, dt));
  }
}
BENCHMARK(steering)->Name("flight_steering/ruvade");

void raw_probes(benchmark::State& state) {
  scene& s = *g_scene;
  (void)s;
  const float d = std::sqrt(0.5f);
  const vector3d dirs[7] = {vector3d(0, 0, 1),  vector3d(-1, 0, 0), vector3d(-d, 0, d), vector3d(1, 0, 0),
                            vector3d(d, 0, d),  vector3d(0, d, d),  vector3d(0, -d, d)};
  const float lengths[7] = {radius, radius, radius, radius, radius, radius / (2 * d), radius / (2 * d)};
  const local_collision::entfilter_base* entities = flight_entity_filter(false);
  const local_collision::static_colgeom_filter_base* statics = flight_static_sphere_filter();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      const vector3d end = vector3d_add_scaled(start, dirs[i], lengths[i]);
      primitive_list_t pool;
      local_collision_primitive* head = local_collision_query_sphere(
          pool, vector3d_add_scaled(start, dirs[i], 0.5f * lengths[i]), 0.5f * lengths[i], entities, statics,
          local_collision_query{});
      local_collision_segment seg{};
      seg.start = start;
      seg.end = vector3d_add_scaled(end, dirs[i], 0.1f);
      hits += local_collision_test_segment(head, seg, false) ? 1 : 0;
      local_collision_release(pool, &head);
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(raw_probes)->Name("flight_steering/raw");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"raw"}); }
