// The game's physics frame, physics_world_step, on the test city with 100,
// 300 and 500 crates dropped onto its roofs and streets (the scenes' own
// builder, physics/game/props/prop_scene_test_support.h), with the collision jobs
// on three workers and inline; against Bullet's btDiscreteDynamicsWorld with
// the same scene in the same run: each crate a btConvexHullShape of its
// eight corners, the city's static collision leaves (buildings and ground
// slabs) as static boxes.
//
// Each iteration builds the scene afresh (untimed) and times the first 45
// frames of 1/30 s: the fall of three units, the landing and the first
// bounces; one sub-step a frame in both engines. Besides the time per
// frame, ours reports the stage's share of it (the sub-step collision
// callback: candidates, contact jobs, pair tests and events), the pair
// cache's hit rate (lookups that found the pair's record from an earlier
// sub-step), the crates started and the bodies left at the end (crates
// resting on their own are released). The game holds 192 entity records, so
// of 300 or 500 crates 192 move and the rest stay where they were placed, as
// static hulls, in both engines. Bullet never puts a body to sleep here, so
// it keeps all of its moving bodies. The reference runs twice, once beside
// each of our modes, so that every line of the summary has its ratio.
// References: Bullet, the same work (reported); our inline run, the same
// work. Goal: the three-worker run at most 1x the inline run at every size
// (the bodies' passes stay inline below their spread rule; the pair tests'
// queries go to the workers from 48 pairs, which every size reaches once
// the crates land). Last measured, each run's two modes in one process on
// four processors picked near each other: three workers 0.76-0.99x the
// inline run over 11 runs (1.00x with the pair queries inline too), but
// 1.04-1.08x over a quarter of an hour while a build ran on the same
// machine, when the lines the workers write cost more than they share.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/city/city_writer.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/props/prop_scene_test_support.h"

#ifdef BENCH_HAVE_BULLET
#include "fixtures/physics_data/phys_scene_builder.h"
#include "reference/bullet_phys_scene.h"
#endif

namespace {

constexpr float frame = 1.0f / 30.0f;
constexpr int timed_frames = 45;

using clock_type = std::chrono::steady_clock;

// The stage behind a timer: the world's sub-step callback while we measure.
double g_stage_seconds = 0.0;
void timed_stage() {
  const auto t0 = clock_type::now();
  physics_substep_collide();
  g_stage_seconds += std::chrono::duration<double>(clock_type::now() - t0).count();
}

prop_scene::desc scene_desc(int crates) {
  prop_scene::desc d;
  d.crates = static_cast<uint32_t>(crates);
  return d;
}

void per_frame(benchmark::State& state, int64_t frames) {
  state.counters["per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <bool threaded>
void ours(benchmark::State& state) {
  const int crates = int(state.range(0));
  prop_scene::scene scene(scene_desc(crates));
  if (!scene.ok()) {
    state.SkipWithError("the test city did not load");
    return;
  }
  std::unique_ptr<prop_scene::workers> workers;
  if (threaded) {
    workers = std::make_unique<prop_scene::workers>(3);
    if (!workers->ok()) {
      state.SkipWithError("the collision job types did not register");
      return;
    }
  }
  jobs_enabled = threaded;
  double stepped = 0.0, staged = 0.0;
  uint64_t lookups = 0, found = 0;
  int64_t frames = 0;
  int32_t left = 0;
  const int32_t started = g_phys_entity_records.count();
  for (auto _ : state) {
    state.PauseTiming();
    scene.restart();
    phys_world_set_substep_callback(&timed_stage);
    g_stage_seconds = 0.0;
    gjk_pair_cache_counts_reset();
    state.ResumeTiming();
    const auto t0 = clock_type::now();
    for (int f = 0; f < timed_frames; ++f) prop_scene::scene::step(frame);
    const double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    state.PauseTiming();
    stepped += seconds;
    staged += g_stage_seconds;
    const gjk_pair_cache_counts counts = gjk_pair_cache_counts_read();
    lookups += counts.lookups;
    found += counts.found;
    left = g_phys_body_records.count();
    frames += timed_frames;
    state.ResumeTiming();
  }
  phys_world_set_substep_callback(&physics_substep_collide);
  state.SetItemsProcessed(frames);
  per_frame(state, frames);
  state.counters["stage_share"] = stepped > 0 ? staged / stepped : 0.0;
  state.counters["cache_hits"] = lookups > 0 ? double(found) / double(lookups) : 0.0;
  state.counters["lookups_per_frame"] = frames > 0 ? double(lookups) / double(frames) : 0.0;
  state.counters["bodies_left"] = left;
  state.counters["started"] = started;
}

#ifdef BENCH_HAVE_BULLET
// The scene's crates and its city's static leaves, described for the
// reference; the placement comes from the scene builder itself. A crate
// whose start found the entity record pool full (192 records) stays where
// it was placed in our world: it is a static hull in the reference too.
phys_scene reference_scene(int crates) {
  const prop_scene::scene ours(scene_desc(crates));
  phys_scene scene;
  for (const city_region_layout& r : ours.layout.regions) {
    for (const static_box_leaf_desc& leaf : city_region_static_collision(r).leaves) {
      phys_scene_body b;
      b.shape = phys_scene_shape::box;
      b.half = leaf.half;
      // Leaves of kind 6 and above are turned about y; their rows are the
      // turned axes, as the leaf writer lays them out.
      const float yaw = leaf.kind >= 6 ? leaf.yaw : 0.0f;
      const float c = std::cos(yaw), s = std::sin(yaw);
      const float rows[4][4] = {
          {c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {leaf.centre.x, leaf.centre.y, leaf.centre.z, 1}};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) b.pose.m[i][j] = rows[i][j];
      b.mass = 0.0f;
      b.friction = 1.0f;
      b.restitution = 1.0f;
      scene.add(b);
    }
  }
  // The game's crate: a unit cube of mass 1 with box moments, friction 0.6
  // and restitution 0.3 against the world, twice the gravity.
  const float h = prop_scene::crate_half;
  std::vector<vector3d> corners;
  for (int k = 0; k < 8; ++k) corners.emplace_back(k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h);
  for (size_t i = 0; i < ours.crates.size(); ++i) {
    phys_scene_body b;
    b.shape = phys_scene_shape::hull;
    b.points = corners;
    b.half = vector3d(h, h, h);
    b.pose = ours.crate_poses[i];
    b.mass = phys_entity_map_find(ours.crates[i]) != nullptr ? 1.0f : 0.0f;
    b.friction = 0.6f;
    b.restitution = 0.3f;
    b.gravity_scale = 2.0f;
    scene.add(b);
  }
  return scene;
}
#endif

void bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  const int crates = int(state.range(0));
  const phys_scene scene = reference_scene(crates);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<bullet_phys_scene>(scene, frame);
    state.ResumeTiming();
    for (int f = 0; f < timed_frames; ++f) world->step(frame);
    state.PauseTiming();
    world.reset();
    frames += timed_frames;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(frames);
  per_frame(state, frames);
  int32_t moving = 0;
  for (const phys_scene_body& b : scene.bodies) moving += b.is_static() ? 0 : 1;
  state.counters["started"] = moving;
  state.counters["bodies_left"] = moving;
#else
  state.SkipWithError("built without Bullet");
#endif
}

void args(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(300)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(ours<true>)->Name("physics_world_step/ruvade/workers3")->Apply(args);
BENCHMARK(bullet)->Name("physics_world_step/bullet/workers3")->Apply(args);
BENCHMARK(ours<false>)->Name("physics_world_step/ruvade/inline")->Apply(args);
BENCHMARK(bullet)->Name("physics_world_step/bullet/inline")->Apply(args);

}  // namespace

// Interleaved repetitions: the shared machine's load falls on ours and the
// reference alike.
int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"bullet"}); }
