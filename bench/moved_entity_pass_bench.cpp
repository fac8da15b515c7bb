// The moved-entity pass with two hundred capsule actors walking for two
// seconds into a thin wall of the test city and into each other (one frame
// of 1/30 s: every actor moved, marked, the pass run), against Bullet's
// btCollisionWorld::convexSweepTest of the same capsules over the same
// static boxes (each capsule swept from where it stands to where it walks,
// stopped at its first hit). Both crowds start again every 60 frames.
// Besides the time per frame ours reports the records, the groups of the
// first grouping and the sub-steps of a frame. Without Bullet the reference
// reports a skip.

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
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"

#ifdef BENCH_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

// One frame's step is 3 / 30 = 0.1 units, so an unobstructed walker covers 6 units in the 60
// frames before a restart.
constexpr float frame_time = 1.0f / 30.0f;
constexpr float walk_speed = 3.0f;
constexpr float capsule_radius = 0.4f;
constexpr float capsule_height = 1.8f;
constexpr int restart_frames = 60;

// A walker's start position and the sign of its walk along z, +1 or -1.
struct walker {
  vector3d start;
  float direction;
};

// Places two blocks of 10 by 10 walkers on opposite sides of the wall, both facing it. Columns run
// from 6.75 below the wall's centre x to 6.75 above it, 1.5 apart; rows stand 1.5 to 15 units from
// its centre along z. With 6 units of walking, the rows at 1.5, 3 and 4.5 would cross the centre
// plane if nothing stopped them.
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

// The city, the loaded collision world and the crowd, shared by both benchmarks. Member order
// matters: destruction runs in reverse, so the actors go first, then the installed physics
// services, then the world.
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
    // The handle table has to exist before the actors are made, because frame() marks them through
    // their handles.
    entity_handle_table_init();
    collision_arena_create();
    std::vector<static_world_test::region_desc> regions;
    for (const city_region_layout& r : layout.regions) {
      // The lower bound is y = -1 so that the region also takes in what lies just below the
      // walkers' feet at y = 0.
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
    // The crowd gathers around the first wall of the region in the middle of the list.
    walkers = crowd_layout(layout.regions[layout.regions.size() / 2].walls[0]);
    actors = std::make_unique<trajectory_test::capsule_actors>();
    for (const walker& w : walkers) actors->add(w.start, capsule_radius, capsule_height);
    restart();
  }

  // Puts each actor back at its start and then overwrites its previous trajectory record from the
  // new pose. Without that second step, the next pass would take the jump back to the start for a
  // movement. The capsule is given relative to the feet: sphere centres at y = 0.4 and 1.4 with
  // radius 0.4 span heights 0 to 1.8.
  void restart() {
    for (size_t i = 0; i < walkers.size(); ++i) {
      actor* a = actors->all()[i];
      actors->move_to(a, walkers[i].start);
      trajectory_store_previous_record(
          a, nullptr, *a->world_po,
          motion_capsule{{0, capsule_radius, 0}, {0, capsule_height - capsule_radius, 0}, capsule_radius});
    }
  }

  // Each step starts from world_po, so it continues from wherever the last pass left the actor,
  // not from an ideal straight path. All actors are moved and marked before the pass runs, so it
  // sees the whole crowd's motion at once. moved_entity_list_process comes after the pass because
  // it empties the list, and the grid is updated last, from the final positions.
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

// Built on the first call and kept until the program exits, so loading the city stays outside the
// timed loops.
scene& the_scene() {
  static scene s;
  return s;
}

void moved_entity_pass_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  s.restart();
  int f = 0;
  double records = 0, groups = 0, substeps = 0;
  for (auto _ : state) {
    // The first iteration and every 60th after it include a restart in the measured time; the
    // Bullet loop restarts on the same schedule.
    if (f++ % restart_frames == 0) s.restart();
    s.frame();
    // The statistics describe only the latest pass, so they are read after each frame and summed,
    // then divided by the iteration count to give averages per frame.
    const trajectory_pass_statistics st = trajectory_pass_last_statistics();
    records += st.records;
    groups += st.groups;
    substeps += st.substeps;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = records / n;
  state.counters["groups"] = groups / n;
  state.counters["substeps"] = substeps / n;
}

void moved_entity_pass_bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  scene& s = the_scene();
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  // Only the static boxes enter the Bullet world. The walkers are swept against them one by one
  // and never meet each other here, unlike in the pass above.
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
  // Bullet takes the length of the cylindrical part, not the full height: 1.8 - 2 * 0.4 = 1.0. Its
  // capsule is centred on its origin, while the walkers' starts are at the feet, so positions are
  // raised by half the height, 0.9. The further 0.01 in the restart keeps the capsule from
  // starting in contact with a floor at foot height.
  btCapsuleShape capsule(capsule_radius, capsule_height - 2.0f * capsule_radius);
  const float lift = capsule_height * 0.5f;
  std::vector<btVector3> at(s.walkers.size());
  auto restart = [&] {
    for (size_t i = 0; i < s.walkers.size(); ++i)
      at[i] = btVector3(s.walkers[i].start.x, s.walkers[i].start.y + lift + 0.01f, s.walkers[i].start.z);
  };
  restart();
  int f = 0;
  for (auto _ : state) {
    if (f++ % restart_frames == 0) restart();
    for (size_t i = 0; i < s.walkers.size(); ++i) {
      btTransform from, to;
      from.setIdentity();
      to.setIdentity();
      from.setOrigin(at[i]);
      const btVector3 target = at[i] + btVector3(0, 0, s.walkers[i].direction * walk_speed * frame_time);
      to.setOrigin(target);
      btCollisionWorld::ClosestConvexResultCallback result(at[i], target);
      world.convexSweepTest(&capsule, from, to, result);
      // The hit fraction is the share of the step covered before contact: at 0.25, a 0.1 step
      // advances 0.025. The walker stays there, and its next sweep starts from that point.
      at[i] = result.hasHit() ? at[i].lerp(target, result.m_closestHitFraction) : target;
    }
    benchmark::DoNotOptimize(at.data());
  }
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
