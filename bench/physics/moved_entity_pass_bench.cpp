// The moved-entity pass with two hundred capsule actors walking for two
// seconds into a thin wall of the test city and into each other (one frame
// of 1/30 s: every actor moved, marked, the pass run), against Bullet doing
// the same work: the same capsules, each an object of a btCollisionWorld
// beside the static boxes, swept with btCollisionWorld::convexSweepTest
// against the static world and against one another (each stopped at its
// first hit and put back into the broadphase where it stopped), in as many
// sub-steps a frame as our pass took on that frame of the walk. Both crowds
// start again every 60 frames. Besides the time per frame each reports the
// sub-steps of a frame; ours also the records, the groups of the first
// grouping and the proximity cache's hits and misses (a miss is a sphere
// query of the world). Without Bullet the reference reports a skip.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/city/city_writer.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_frame.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/motion_support.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"

#ifdef BENCH_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr float frame_time = 1.0f / 30.0f;
constexpr float walk_speed = 3.0f;
constexpr float capsule_radius = 0.4f;
constexpr float capsule_height = 1.8f;
constexpr int restart_frames = 60;

struct walker {
  vector3d start;
  float direction;
};

std::vector<walker> crowd_layout(const city_box& wall) {
  std::vector<walker> out;
  for (int side = 0; side < 2; ++side)
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 10; ++col) {
        const float dir = side == 0 ? 1.0f : -1.0f;
        out.push_back({vector3d(wall.centre[0] - 6.75f + 1.5f * static_cast<float>(col), 0.0f,
                                wall.centre[2] - dir * (1.5f + 1.5f * static_cast<float>(row))),
                       dir});
      }
  return out;
}

struct scene {
  city_layout layout;
  std::vector<walker> walkers;
  std::unique_ptr<static_world_test::loaded_world> world;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  std::unique_ptr<trajectory_test::capsule_actors> actors;

  scene() {
    city_layout_desc desc;
    desc.ground_slabs = true;
    desc.walls = true;
    layout = city_generate(desc);
    entity_handle_table_init();
    collision_arena_create();
    std::vector<static_world_test::region_desc> regions;
    for (const city_region_layout& r : layout.regions) {
      const vector3d min(r.centre[0] - r.half_extents[0], -1.0f, r.centre[2] - r.half_extents[2]);
      const vector3d max(r.centre[0] + r.half_extents[0], r.centre[1] + r.half_extents[1],
                         r.centre[2] + r.half_extents[2]);
      regions.push_back({city_region_static_collision(r), min, max});
    }
    world = std::make_unique<static_world_test::loaded_world>(regions);
    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    walkers = crowd_layout(layout.regions[layout.regions.size() / 2].walls[0]);
    actors = std::make_unique<trajectory_test::capsule_actors>();
    for (const walker& w : walkers) actors->add(w.start, capsule_radius, capsule_height);
    restart();
  }

  void restart() {
    for (size_t i = 0; i < walkers.size(); ++i) {
      actor* a = actors->all()[i];
      actors->move_to(a, walkers[i].start);
      trajectory_store_previous_record(
          a, nullptr, *a->world_po,
          motion_capsule{{0, capsule_radius, 0}, {0, capsule_height - capsule_radius, 0}, capsule_radius});
    }
  }

  void frame() {
    for (size_t i = 0; i < walkers.size(); ++i) {
      actor* a = actors->all()[i];
      const matrix4x4& m = *a->world_po;
      actors->move_to(a, vector3d(m.m[3][0], m.m[3][1], m.m[3][2] + walkers[i].direction * walk_speed * frame_time));
      entity_mark_moved(a->handle);
    }
    moved_entities_trajectory_pass(frame_time);
    moved_entity_list_process();
    for (actor* a : actors->all()) entity_grid_update(a);
  }
};

scene& the_scene() {
  static scene s;
  return s;
}

void moved_entity_pass_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  s.restart();
  int f = 0;
  double records = 0, groups = 0, substeps = 0;
  const uint32_t hits0 = proximity_cache_hits(), misses0 = proximity_cache_misses();
  for (auto _ : state) {
    if (f++ % restart_frames == 0) s.restart();
    s.frame();
    const trajectory_pass_statistics st = trajectory_pass_last_statistics();
    records += st.records;
    groups += st.groups;
    substeps += st.substeps;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = records / n;
  state.counters["groups"] = groups / n;
  state.counters["substeps"] = substeps / n;
  state.counters["cache_hits"] = (proximity_cache_hits() - hits0) / n;
  state.counters["cache_misses"] = (proximity_cache_misses() - misses0) / n;
}

#ifdef BENCH_HAVE_BULLET
// The sub-steps our pass takes on each frame of the 60-frame walk (the walk
// is the same every time it starts again).
const std::vector<uint32_t>& substeps_of_the_walk() {
  static const std::vector<uint32_t> steps = [] {
    scene& s = the_scene();
    std::vector<uint32_t> out;
    s.restart();
    for (int f = 0; f < restart_frames; ++f) {
      s.frame();
      out.push_back(trajectory_pass_last_statistics().substeps);
    }
    s.restart();
    return out;
  }();
  return steps;
}

// The closest hit of a capsule's sweep, not counting the capsule itself.
struct closest_not_me : btCollisionWorld::ClosestConvexResultCallback {
  closest_not_me(const btCollisionObject* me, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), me_(me) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != me_ && ClosestConvexResultCallback::needsCollision(proxy);
  }
  const btCollisionObject* me_;
};
#endif

void moved_entity_pass_bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  scene& s = the_scene();
  const std::vector<uint32_t>& substeps = substeps_of_the_walk();
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const city_region_layout& r : s.layout.regions)
    for (const static_box_leaf_desc& leaf : city_region_static_collision(r).leaves) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(leaf.half.x, leaf.half.y, leaf.half.z)));
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(shapes.back().get());
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(leaf.centre.x, leaf.centre.y, leaf.centre.z));
      o->setWorldTransform(t);
      world.addCollisionObject(o.get());
      objects.push_back(std::move(o));
    }
  btCapsuleShape capsule(capsule_radius, capsule_height - 2.0f * capsule_radius);
  const float lift = capsule_height * 0.5f;
  std::vector<std::unique_ptr<btCollisionObject>> walkers;
  for (size_t i = 0; i < s.walkers.size(); ++i) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(&capsule);
    world.addCollisionObject(o.get());
    walkers.push_back(std::move(o));
  }
  auto place = [&](size_t i, const btVector3& at) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(at);
    walkers[i]->setWorldTransform(t);
    world.updateSingleAabb(walkers[i].get());
  };
  auto restart = [&] {
    for (size_t i = 0; i < s.walkers.size(); ++i)
      place(i, btVector3(s.walkers[i].start.x, s.walkers[i].start.y + lift + 0.01f, s.walkers[i].start.z));
  };
  restart();
  int f = 0;
  double steps_run = 0;
  for (auto _ : state) {
    const int frame = f++ % restart_frames;
    if (frame == 0) restart();
    const uint32_t steps = substeps[static_cast<size_t>(frame)] != 0 ? substeps[static_cast<size_t>(frame)] : 1;
    const float step_time = frame_time / static_cast<float>(steps);
    for (uint32_t step = 0; step < steps; ++step)
      for (size_t i = 0; i < s.walkers.size(); ++i) {
        const btTransform& from = walkers[i]->getWorldTransform();
        const btVector3 at = from.getOrigin();
        btTransform to = from;
        const btVector3 target = at + btVector3(0, 0, s.walkers[i].direction * walk_speed * step_time);
        to.setOrigin(target);
        closest_not_me result(walkers[i].get(), at, target);
        world.convexSweepTest(&capsule, from, to, result);
        place(i, result.hasHit() ? at.lerp(target, result.m_closestHitFraction) : target);
      }
    steps_run += steps;
    benchmark::DoNotOptimize(walkers.data());
  }
  state.counters["substeps"] = steps_run / static_cast<double>(state.iterations());
#else
  for (auto _ : state) {
  }
  state.SkipWithError("skipped: built without Bullet (REFERENCE_BULLET off or libbullet-dev:i386 not found)");
#endif
}

BENCHMARK(moved_entity_pass_ruvade)->Name("moved_entity_pass/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(moved_entity_pass_bullet)->Name("moved_entity_pass/bullet")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet"}); }
