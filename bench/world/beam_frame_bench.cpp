// Beams per second: 200 beams' frame (the world check, the beam-blocker
// check, the events and the texture scroll) against the same two line
// checks per beam issued directly with the same filters, in the same run,
// each beam a 30-unit ray across a field of 200 capsule actors filed in the
// entity grid. Goal: within 1.5x of the direct checks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_actor_placement.h"
#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_math.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "world/objects/beam.h"

namespace {

// One scene, built on first use outside the timed loops, serves both benchmarks. It scatters
// capsule actors and beams over a 120 by 120 square, all at height 0 so that the rays run through
// the field. beams_ruvade steps the beam objects themselves, while beams_plain rebuilds each ray
// from the same beam's world matrix and length and issues the two line checks by hand.
constexpr int actor_count = 200;
constexpr int beam_count = 200;

struct scene {
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<std::unique_ptr<collision_capsule>> capsules;
  std::vector<actor*> actors;
  // Held as long as the scene so that the actors' radius and centre callbacks stay installed;
  // declared before the beams, it is also removed after them.
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  std::vector<std::unique_ptr<beam>> beams;

  scene() {
    entity_handle_table_init();
    event_registry_setup();
    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    // A fixed seed gives the same field and the same rays in every run.
    std::mt19937 rng(103);
    std::uniform_real_distribution<float> across(0.0f, 120.0f), turn(0.0f, 6.2831853f);
    for (int i = 0; i < actor_count; ++i) {
      auto g = std::make_unique<collision_capsule>(nullptr);
      const float shape[7] = {0, -1.0f, 0, 0, 1.0f, 0, 0.5f};
      g->set_shape(shape);
      actors.push_back(bench_place_actor(vector3d(across(rng), 0.0f, across(rng)), g.get(), poses));
      // Moving the pointer leaves the capsule where it is, so the address given to the actor above
      // stays valid.
      capsules.push_back(std::move(g));
    }
    for (int i = 0; i < beam_count; ++i) {
      auto b = std::make_unique<beam>(string_hash("bench_beam"), 0x2000);
      const vector3d from(across(rng), 0.0f, across(rng));
      const float t = turn(rng);
      // The angle picks a heading in the ground plane: at t = 0 a beam from (10, 0, 10) ends at
      // (40, 0, 10).
      b->set_point_to_point(from, vector3d(from.x + 30.0f * std::cos(t), 0.0f, from.z + 30.0f * std::sin(t)));
      // beams_plain reads world_po without updating it, so the matrix must be current before the
      // scene is used.
      b->update_world_transform();
      // A speed other than zero, with scrolling on, keeps the texture step part of the measured
      // frame.
      b->texture_speed[0] = 0.5f;
      b->texture_scrolls = 1;
      beams.push_back(std::move(b));
    }
  }
};

scene& the_scene() {
  static scene s;
  return s;
}

void beams_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  for (auto _ : state) {
    for (auto& b : s.beams) {
      b->on_placement_changed();  // as a moving beam: every frame checks again
      b->frame_advance(1.0f / 30.0f);
    }
    benchmark::DoNotOptimize(s.beams.front()->end_point);
  }
  state.SetItemsProcessed(state.iterations() * beam_count);
}

void beams_plain(benchmark::State& state) {
  scene& s = the_scene();
  using namespace local_collision;
  // Both filters are fetched once, outside the timed loop, so that only the checks are measured.
  const entfilter_base* blockers = shared_entfilter(shared_entfilter_blocks_beams_lineseg_no_capsules);
  const static_colgeom_filter_base* statics = shared_static_filter(shared_static_filter_line_segment_test);
  for (auto _ : state) {
    for (auto& b : s.beams) {
      const matrix4x4& po = *b->world_po;
      const vector3d S = po_position(po), Z = po_axis(po, 2);
      // The ray runs from the beam's position along the third axis of its matrix for max_length.
      const vector3d E(S.x + Z.x * b->max_length, S.y + Z.y * b->max_length, S.z + Z.z * b->max_length);
      line_info world(S, E);
      world.check_collision(entfilter_reject_all(), statics);
      // The second ray stops at the first one's hit_position, so blockers beyond that point do not
      // count and the two checks cannot change places.
      line_info blocked(S, world.hit_position);
      blocked.check_collision(blockers, static_filter_reject_all());
      benchmark::DoNotOptimize(blocked.hit_position);
    }
  }
  state.SetItemsProcessed(state.iterations() * beam_count);
}

}  // namespace

BENCHMARK(beams_ruvade)->Name("beam_frame/ruvade");
BENCHMARK(beams_plain)->Name("beam_frame/plain");

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"plain"}); }
