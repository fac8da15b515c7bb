// Sixteen ten-part ragdolls tumbling down a flight of stairs, against the
// same mannequins in Bullet's btDiscreteDynamicsWorld in the same run: the
// same capsules and spheres, masses (0.3 and 0.05) and sphere moments,
// joined by our ragdoll joints (ball, cone and twist limits, hinges) and by
// btConeTwistConstraint and btHingeConstraint. Each iteration builds the
// scene (untimed) and times the first three seconds (the fall and most of
// the settling), 1/60 s a frame, one sub-step a frame in both engines. Ours
// also runs each ragdoll's rest update every frame, as the game does.
// Without Bullet the reference reports a skip.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/anim_graphs/ragdoll_stairs_scene.h"

#ifdef BENCH_HAVE_BULLET
#include "reference/bullet_phys_scene.h"
#endif

namespace {

constexpr float frame = 1.0f / 60.0f;
constexpr int frames_per_run = 180;

ragdoll_stairs_scene bench_scene(int mannequins) {
  ragdoll_stairs_layout layout;
  layout.mannequins = mannequins;
  layout.lean = 1.2f;
  return ragdoll_stairs_build(layout);
}

struct ruvade_ragdolls {
  phys_scene_engine engine;
  std::vector<ragdoll_physics> ragdolls;
  explicit ruvade_ragdolls(const ragdoll_stairs_scene& s) : engine(s.scene) { ragdoll_stairs_join(s, engine, ragdolls); }
  void step() {
    engine.step(frame);
    for (ragdoll_physics& r : ragdolls) ragdoll_update_rest(r, frame);
  }
  int settled() const {
    int n = 0;
    for (const ragdoll_physics& r : ragdolls) n += r.settled != 0;
    return n;
  }
};

#ifdef BENCH_HAVE_BULLET
struct bullet_ragdolls {
  bullet_phys_scene scene;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;

  explicit bullet_ragdolls(const ragdoll_stairs_scene& s) : scene(s.scene, frame) {
    vector4 unit_moments;
    float unit_mass = 0.0f;
    phys_sphere_mass_properties(0.3f, unit_moments, unit_mass);
    for (size_t m = 0; m < s.first.size(); ++m) {
      for (int i = 0; i < ragdoll_stairs_parts; ++i) {
        btRigidBody* b = scene.body(s.first[m] + i);
        const float mass = s.scene.bodies[s.first[m] + i].mass;
        const float k = mass / unit_mass;
        b->setMassProps(mass, btVector3(unit_moments.x * k, unit_moments.y * k, unit_moments.z * k));
        b->updateInertiaTensor();
      }
      const vector3d& at = s.offsets[m];
      for (const ragdoll_stairs_joint& d : s.joints) {
        btRigidBody* a = scene.body(s.first[m] + d.parent);
        btRigidBody* b = scene.body(s.first[m] + d.part);
        const btVector3 pivot(at.x + d.pivot.x, at.y + d.pivot.y, at.z + d.pivot.z);
        const btVector3 in_a = pivot - a->getCenterOfMassPosition();
        const btVector3 in_b = pivot - b->getCenterOfMassPosition();
        const btVector3 axis(d.axis.x, d.axis.y, d.axis.z);
        std::unique_ptr<btTypedConstraint> c;
        if (d.kind == ragdoll_stairs_joint_kind::cone) {
          // The cone-twist frame's x axis is the twist axis.
          const btQuaternion turn = shortestArcQuat(btVector3(1, 0, 0), axis);
          auto cone = std::make_unique<btConeTwistConstraint>(*a, *b, btTransform(turn, in_a), btTransform(turn, in_b));
          cone->setLimit(d.cone, d.cone, d.twist);
          c = std::move(cone);
        } else {
          auto hinge = std::make_unique<btHingeConstraint>(*a, *b, in_a, in_b, axis, axis);
          hinge->setLimit(d.bend_min, d.bend_max);
          c = std::move(hinge);
        }
        scene.world().addConstraint(c.get(), true);  // jointed neighbours do not collide, as ours
        joints.push_back(std::move(c));
      }
    }
  }
  ~bullet_ragdolls() {
    for (auto& c : joints) scene.world().removeConstraint(c.get());
  }
  void step() { scene.step(frame); }
  int settled() const { return -1; }
};
#endif

template <typename Engine>
void stairs(benchmark::State& state) {
  const int mannequins = int(state.range(0));
  const ragdoll_stairs_scene scene = bench_scene(mannequins);
  int64_t frames = 0;
  int settled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(scene);
    state.ResumeTiming();
    for (int f = 0; f < frames_per_run; ++f) engine->step();
    state.PauseTiming();
    settled = engine->settled();
    engine.reset();
    state.ResumeTiming();
    frames += frames_per_run;
  }
  state.counters["ragdolls"] = mannequins;
  state.counters["bodies"] = mannequins * ragdoll_stairs_parts;
  if (settled >= 0) state.counters["settled"] = settled;
  state.counters["per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bullet_stairs(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  stairs<bullet_ragdolls>(state);
#else
  state.SkipWithError("built without Bullet");
#endif
}

// Time per iteration is 180 frames; per_frame gives the frame.
void stairs_args(benchmark::internal::Benchmark* b) { b->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5); }

BENCHMARK(stairs<ruvade_ragdolls>)->Name("ragdoll_stairs/ruvade/180frames")->Apply(stairs_args);
BENCHMARK(bullet_stairs)->Name("ragdoll_stairs/bullet/180frames")->Apply(stairs_args);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet"}); }
