// The rigid-body frame step against Bullet's btDiscreteDynamicsWorld with
// the same scene in the same run: 50, 200 and 600 unit boxes dropped in
// columns of five onto a ground box and onto each other, measured while
// they fall and land (the first 40 frames after the drop) and once they
// rest (after 4 s). One frame is 1/60 s, one sub-step in both engines.
// Besides the time per frame, each run reports the time per body and per
// contact point (ours: the points of the last sub-step's manifolds; Bullet:
// its manifolds' points). Without Bullet the reference reports a skip.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench_ratio.h"
#include "fixtures/physics_data/phys_scene_builder.h"

#ifdef BENCH_HAVE_BULLET
#include "reference/bullet_phys_scene.h"
#endif

namespace {

constexpr float frame = 1.0f / 60.0f;
constexpr int falling_frames = 40;
constexpr int settle_frames = 240;

// Columns of five boxes on a square grid, each box 0.2 above the one below,
// the lowest 1 above the ground.
phys_scene box_scene(int boxes) {
  phys_scene scene;
  int columns = (boxes + 4) / 5;
  int side = 1;
  while (side * side < columns) ++side;
  scene.add_ground(vector3d(side * 1.5f + 2, 0.5f, side * 1.5f + 2), 0.0f);
  int placed = 0;
  for (int c = 0; c < columns; ++c) {
    const float x = (c % side - side / 2.0f) * 1.6f, z = (c / side - side / 2.0f) * 1.6f;
    const int here = std::min(5, boxes - placed);
    scene.add_stack(here, vector3d(0.5f, 0.5f, 0.5f), vector3d(x, 1.0f, z), 0.2f);
    placed += here;
  }
  return scene;
}

void report(benchmark::State& state, int boxes, double points, int64_t frames) {
  state.counters["bodies"] = boxes;
  state.counters["points"] = points;
  state.counters["per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_body"] =
      benchmark::Counter(double(frames) * boxes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (points > 0)
    state.counters["per_point"] =
        benchmark::Counter(double(frames) * points, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ours and Bullet's behind one face for the runs below.
struct ruvade_engine {
  phys_scene_engine engine;
  explicit ruvade_engine(const phys_scene& scene) : engine(scene) {}
  void step() { engine.step(frame); }
  double points() const { return engine.contact_points(); }
};

#ifdef BENCH_HAVE_BULLET
struct bullet_engine {
  bullet_phys_scene scene;
  explicit bullet_engine(const phys_scene& s) : scene(s, frame) {}
  void step() { scene.step(frame); }
  double points() {
    btDispatcher* d = scene.world().getDispatcher();
    double n = 0;
    for (int i = 0; i < d->getNumManifolds(); ++i) n += d->getManifoldByIndexInternal(i)->getNumContacts();
    return n;
  }
};
#endif

// Each iteration makes the scene (untimed) and times its first frames.
template <typename Engine>
void falling(benchmark::State& state) {
  const int boxes = int(state.range(0));
  const phys_scene scene = box_scene(boxes);
  double points = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(scene);
    state.ResumeTiming();
    for (int f = 0; f < falling_frames; ++f) engine->step();
    state.PauseTiming();
    points = engine->points();
    engine.reset();
    state.ResumeTiming();
    frames += falling_frames;
  }
  state.SetItemsProcessed(frames);
  report(state, boxes, points, frames);
}

// The scene settles first; then each iteration is one frame.
template <typename Engine>
void resting(benchmark::State& state) {
  const int boxes = int(state.range(0));
  const phys_scene scene = box_scene(boxes);
  Engine engine(scene);
  for (int f = 0; f < settle_frames; ++f) engine.step();
  int64_t frames = 0;
  for (auto _ : state) {
    engine.step();
    ++frames;
  }
  state.SetItemsProcessed(frames);
  report(state, boxes, engine.points(), frames);
}

void bullet_falling(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  falling<bullet_engine>(state);
#else
  state.SkipWithError("built without Bullet");
#endif
}

void bullet_resting(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  resting<bullet_engine>(state);
#else
  state.SkipWithError("built without Bullet");
#endif
}

// Time per frame: falling runs time 40 frames an iteration.
void falling_args(benchmark::internal::Benchmark* b) {
  b->Arg(50)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(5);
}
void resting_args(benchmark::internal::Benchmark* b) {
  b->Arg(50)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond);
}

BENCHMARK(falling<ruvade_engine>)->Name("phys_step/ruvade/falling40")->Apply(falling_args);
BENCHMARK(bullet_falling)->Name("phys_step/bullet/falling40")->Apply(falling_args);
BENCHMARK(resting<ruvade_engine>)->Name("phys_step/ruvade/resting")->Apply(resting_args);
BENCHMARK(bullet_resting)->Name("phys_step/bullet/resting")->Apply(resting_args);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet"}); }
