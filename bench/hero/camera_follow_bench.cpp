// The camera's geometry work per frame against the raw queries it is made
// of, in the same run, on the camera kit: a game camera follows a target
// pacing back and forth 1 in front of the kit's wall, so that its eye line
// meets the wall every frame. "camera_follow/ruvade" is one follow step
// (ceiling line, eye line, the eye's push-out, the head-point line, the
// movement's push-out); "camera_follow/raw" runs the very queries those
// steps made, replayed from a warm-up pass that recorded every
// line_info::check_collision and sphere_collision_check call (the link wraps
// both; see CMakeLists.txt). Goal: within 1.3x.
//
// "vector_corrector/ruvade" steps a vector_corrector_axis through the base
// class (as the hero camera steps its correctors); "vector_corrector/lerp"
// moves a vector a fixed share of its gap toward the same targets inline.
// Goal: within 3x.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "recorded_collision_queries.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "fixtures/render_data/camera_kit.h"
#include "hero/cameras/camera.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

namespace l = camera_kit_layout;

constexpr int frames = 256;
constexpr float dt = 1.0f / 30.0f;

struct scene {
  scene() {
    entity_handle_table_init();
    kit = std::make_unique<camera_kit>();
    target = std::make_unique<entity>(string_hash("BENCH_TARGET"), 0);
    // Placed: any primary region will do, the step only asks that there is one.
    target->regions[0] = reinterpret_cast<region*>(&region_stand_in);
    target->region_count = 1;
    cam = std::make_unique<game_camera>(string_hash("BENCH_CAM"), target.get());
    place(0);
    cam->set_abs_position(vector3d(0, 1.7f, l::wall_face_z - 0.3f));
    cam->raise_dirty(1);
    cam->follow_step(dt);
    // Warm-up: the frames as the benchmark runs them, their queries recorded.
    for (int i = 0; i < frames; ++i) {
      place(i);
      g_recording = &queries[i];
      cam->follow_step(dt);
      g_recording = nullptr;
      total_queries += queries[i].size();
      for (const recorded_query& q : queries[i]) (q.sphere ? spheres : lines) += 1;
    }
  }
  ~scene() {
    cam.reset();
    target->region_count = 0;
    target->regions[0] = nullptr;
    target.reset();
    kit.reset();
  }
  // The target paces along x 1 in front of the wall, facing away from it.
  void place(int i) {
    const float x = 4.0f * sinf(static_cast<float>(i) * 0.05f);
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(x, 1.0f, l::wall_face_z - 1.0f));
    target->set_abs_po(m);
  }

  std::unique_ptr<camera_kit> kit;
  std::unique_ptr<entity> target;
  std::unique_ptr<game_camera> cam;
  std::vector<recorded_query> queries[frames];
  size_t total_queries = 0, lines = 0, spheres = 0;
  alignas(16) char region_stand_in[64] = {};
};

scene& the_scene() {
  static scene s;
  return s;
}

void follow_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  int i = 0;
  for (auto _ : state) {
    s.place(i++ % frames);
    s.cam->follow_step(dt);
    benchmark::DoNotOptimize(s.cam->world_po->m[3][0]);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["lines a frame"] = static_cast<double>(s.lines) / frames;
  state.counters["spheres a frame"] = static_cast<double>(s.spheres) / frames;
}

void follow_raw(benchmark::State& state) {
  scene& s = the_scene();
  int i = 0;
  uint32_t hits = 0;
  for (auto _ : state) {
    for (const recorded_query& q : s.queries[i++ % frames]) {
      hits += replay_query(q);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(follow_ruvade)->Name("camera_follow/ruvade");
BENCHMARK(follow_raw)->Name("camera_follow/raw");

// Targets on a slow circle with a vertical bob.
vector3d corrector_target(int i) {
  const float t = static_cast<float>(i & 1023) * 0.01f;
  return vector3d(10.0f * cosf(t), 2.0f + sinf(3.0f * t), 10.0f * sinf(t));
}

void corrector_ruvade(benchmark::State& state) {
  std::vector<vector3d> targets(1024);
  for (int i = 0; i < 1024; ++i) targets[i] = corrector_target(i);
  vector_corrector_axis axis;
  axis.axis = vector3d(0, 1, 0);
  axis.set_axis_rates(20.0f, 2.0f, 0.5f, 10.0f, 1.0f, 0.0f);
  vector_corrector& c = axis;
  int i = 0;
  for (auto _ : state) {
    vector3d v = c.update_towards(dt, targets[i++ & 1023]);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

void corrector_lerp(benchmark::State& state) {
  std::vector<vector3d> targets(1024);
  for (int i = 0; i < 1024; ++i) targets[i] = corrector_target(i);
  vector3d v(0, 0, 0);
  const float k = 0.3f;
  int i = 0;
  for (auto _ : state) {
    const vector3d& t = targets[i++ & 1023];
    v = vector3d(v.x + (t.x - v.x) * k, v.y + (t.y - v.y) * k, v.z + (t.z - v.z) * k);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(corrector_ruvade)->Name("vector_corrector/ruvade");
BENCHMARK(corrector_lerp)->Name("vector_corrector/lerp");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"raw", "lerp"}); }
