// One flight motion compensator step of a flyer that sweeps (a capsule with
// "force_col_checks"), descending diagonally toward a wall above a floor,
// against the collision work that step needs done raw on the same scene:
// one sphere gather and two segment tests (the slide and the floor probe).
// Both loops put the flyer back at its start first, the same way.
//
// Goal: within 1.5x of the raw queries.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity_world_bench_scope.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"

namespace {

constexpr float dt = 1.0f / 30.0f;
const vector3d start(0.0f, 1.6f, 0.0f);
const vector3d wanted(0.0f, -0.3f, 0.5f);
// One frame at the run speed along the wanted move: 10 x dt / |wanted|.
const float step_scale = 10.0f * dt / 0.58309519f;

struct scene {
  scene()
      : world({static_world_test::box_leaf(vector3d(-20, 0, 0.6f), vector3d(20, 20, 1.6f)),
               static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20))}) {
    install_actor_ai_services();
    // The app's AI answers hand the flight compensator the layer's step.
    als_ai_source_services flight = als_ai_source();
    flight.flight_bound = flight_mocomp_bound;
    flight.flight_step = flight_mocomp_step;
    als_ai_source.install(flight);
    flyer = std::make_unique<ai_test::ai_actor>("bench_flyer");
    flyer->core->owner = flyer.get();
    layer = new flight_layer_inode();
    flyer->core->add_inode(layer);
    flyer->core->locomotion_layer = layer;
    layer->set_owner(flyer->core);
    capsule = std::make_unique<collision_capsule>(flyer.get());
    const float shape[7] = {0, 0, 0, 0, 0, 0, 0.5f};
    capsule->set_shape(shape);
    flyer->set_colgeom(capsule.get());
    layer->params().set_int(string_hash("force_col_checks").value, 1);
    layer->params().set_int(string_hash("allow_speed_alteration_during_turns").value, 0);
    layer->set_strafe(true);
    layer->set_goto_speed(1.0f);
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), start);
    flyer->set_abs_po(m);
    mocomp.owner = flyer.get();
  }
  ~scene() {
    flyer->set_colgeom(nullptr);
    flyer->core->locomotion_layer = nullptr;
  }

  void reset() {
    flyer->set_abs_position(start);
    layer->flight_velocity = vector3d();
    layer->flight_speed = 0.0f;
    layer->desired_move = wanted;
  }

  static_world_test::loaded_world world;
  std::unique_ptr<ai_test::ai_actor> flyer;
  flight_layer_inode* layer = nullptr;
  std::unique_ptr<collision_capsule> capsule;
  flight_mocomp mocomp;
};
scene* g_scene = nullptr;

constinit const local_collision::entfilter_reject_all_t no_entities;
constinit const local_collision::static_colgeom_filter<
    local_collision::static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>
    statics;

void flight_step(benchmark::State& state) {
  scene& s = *g_scene;
  for (auto _ : state) {
    s.reset();
    flight_mocomp_step(s.mocomp, dt);
    benchmark::DoNotOptimize(s.layer->flight_velocity);
  }
}
BENCHMARK(flight_step)->Name("flight_step/ruvade");

void raw_queries(benchmark::State& state) {
  scene& s = *g_scene;
  int hits = 0;
  for (auto _ : state) {
    s.reset();
    // The step's own move at the run speed (10 u/s over 1/30 s along the
    // wanted move), the gather over both segments' reach, the slide past the
    // horizontal part and the floor probe below the descent.
    const float my = -0.3f * step_scale, mz = 0.5f * step_scale;
    primitive_list_t pool;
    local_collision_primitive* head =
        local_collision_query_sphere(pool, start, 1.0f - my, &no_entities, &statics, local_collision_query{});
    local_collision_segment slide{};
    slide.start = start;
    slide.end = vector3d(start.x, start.y, start.z + mz + 0.5f);
    hits += local_collision_test_segment(head, slide, false) ? 1 : 0;
    local_collision_segment floor{};
    floor.start = start;
    floor.end = vector3d(start.x, start.y + my - 1.0f, start.z);
    hits += local_collision_test_segment(head, floor, false) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(raw_queries)->Name("flight_step/raw");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"raw"}); }
