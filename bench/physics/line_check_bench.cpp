// Line checks per second on the generated 3 x 3 test city (its box
// buildings and a ground slab per district in the active region table) with
// 200 capsule actors and 50 hull props filed in the entity grid: ours
// (line_info::check_collision with every entity and the static segment
// filter) against Bullet's btCollisionWorld::rayTest (closest hit) over the
// same boxes, capsules and hulls, in the same run. The segments are a mix of
// street-level sight lines 10 to 60 units long and downward ground probes
// from above the roofs. Without Bullet the reference benchmark reports a
// skip.
//
// On the same scene, 10,000 segments a run through the scripts' col_check
// native (its arguments taken from a script stack, its filter made per call
// and the last hit kept) against line_info::check_collision called with the
// same two filters.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench_actor_placement.h"
#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "natives/city/search/collision_check_natives.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_test_support.h"
#include "script/library/script_native_test_support.h"

#ifdef BENCH_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr int capsule_actors = 200;
constexpr int hull_props = 50;
constexpr int segment_count = 4096;
constexpr float capsule_radius = 0.5f;
constexpr float capsule_length = 2.0f;  // between the two end centres, upright from the feet

struct placed_hull {
  vector3d position;
  vector3d half;
};

struct scene {
  city_layout layout;
  // Ours: each district's fixed-up static root, its bounds record, the
  // actors and their geometry.
  std::vector<std::unique_ptr<fixture_buffer>> images;
  std::vector<const uint8_t*> roots;
  std::vector<region_bounds_record> records;
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<std::unique_ptr<collision_capsule>> capsules;
  std::vector<std::unique_ptr<test_hull>> hulls;
  std::vector<actor*> actors;
  std::vector<vector3d> capsule_feet;
  std::vector<placed_hull> hull_places;
  std::unique_ptr<scoped_install<region_record_services>> records_install;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  std::vector<vector3d> starts, ends;
#ifdef BENCH_HAVE_BULLET
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  void add_object(btCollisionShape* shape, const vector3d& at) {
    shapes.emplace_back(shape);
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(at.x, at.y, at.z));
    o->setWorldTransform(t);
    world.addCollisionObject(o.get());
    objects.push_back(std::move(o));
  }
#endif

  scene() {
    city_layout_desc desc;
    desc.ground_slabs = true;
    layout = city_generate(desc);
    entity_handle_table_init();

    // The static world.
    active_region_table_reset();
    for (const city_region_layout& r : layout.regions) {
      const static_colgeom_desc d = city_region_static_collision(r);
      images.push_back(std::make_unique<fixture_buffer>(static_colgeom_write(d), 128));
      uint8_t* root = images.back()->data() + collision_image_root;
      if (!static_colgeom_root_fix_up(root, images.back()->size() - collision_image_root)) std::abort();
      roots.push_back(root);
#ifdef BENCH_HAVE_BULLET
      for (const static_box_leaf_desc& leaf : d.leaves)
        add_object(new btBoxShape(btVector3(leaf.half.x, leaf.half.y, leaf.half.z)), leaf.centre);
#endif
    }
    for (size_t i = 0; i < layout.regions.size(); ++i) {
      const city_region_layout& r = layout.regions[i];
      // The bounds reach under the ground slab.
      const vector3d min(r.centre[0] - r.half_extents[0], -1.0f, r.centre[2] - r.half_extents[2]);
      const vector3d max(r.centre[0] + r.half_extents[0], r.centre[1] + r.half_extents[1],
                         r.centre[2] + r.half_extents[2]);
      records.push_back({const_cast<uint8_t*>(roots[i]), min, max});
    }
    region_bounds_table = records.data();
    region_bounds_count = static_cast<uint32_t>(records.size());
    region_record_services rs = region_records();
    rs.static_root = [](const void* r) -> const void* { return r; };
    records_install = std::make_unique<scoped_install<region_record_services>>(region_records, rs);
    for (size_t i = 0; i < records.size(); ++i)
      active_region_take(static_cast<uint16_t>(i), records[i].min, records[i].max);

    // The actors: their collision sphere is the geometry's bounding sphere.
    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    std::mt19937 rng(30);
    const float side = layout.desc.region_size * static_cast<float>(layout.desc.columns);
    std::uniform_real_distribution<float> across(2.0f, side - 2.0f), half(0.4f, 1.2f);
    for (int i = 0; i < capsule_actors; ++i) {
      const vector3d feet(across(rng), 0.0f, across(rng));
      auto g = std::make_unique<collision_capsule>(nullptr);
      const float shape[7] = {0, capsule_radius, 0, 0, capsule_radius + capsule_length, 0, capsule_radius};
      g->set_shape(shape);
      place_actor(feet, g.get());
      capsules.push_back(std::move(g));
      capsule_feet.push_back(feet);
#ifdef BENCH_HAVE_BULLET
      add_object(new btCapsuleShape(capsule_radius, capsule_length),
                 vector3d(feet.x, feet.y + capsule_radius + capsule_length * 0.5f, feet.z));
#endif
    }
    for (int i = 0; i < hull_props; ++i) {
      const vector3d h(half(rng), half(rng), half(rng));
      const vector3d at(across(rng), h.y, across(rng));
      hulls.push_back(std::make_unique<test_hull>(test_hull::box(vector3d(0, 0, 0), h)));
      place_actor(at, &hulls.back()->geometry);
      hull_places.push_back({at, h});
#ifdef BENCH_HAVE_BULLET
      auto* shape = new btConvexHullShape();
      for (const vector3d& p : test_hull::box(vector3d(0, 0, 0), h)) shape->addPoint(btVector3(p.x, p.y, p.z), false);
      shape->recalcLocalAabb();
      shape->setMargin(0.0f);
      add_object(shape, at);
#endif
    }
#ifdef BENCH_HAVE_BULLET
    world.updateAabbs();
#endif

    // The segments: three in four street-level sight lines, one in four a
    // ground probe from above the roofs.
    std::uniform_real_distribution<float> eye(0.3f, 3.0f), length(10.0f, 60.0f), turn(0.0f, 6.2831853f);
    std::uniform_int_distribution<int> kind(0, 3);
    // Each starts clear of every solid (a segment that starts inside one is
    // answered differently by design: ours passes through, a ray cast may
    // report the solid).
    auto clear = [&](const vector3d& p) {
      for (const city_region_layout& r : layout.regions)
        for (const city_building& b : r.buildings)
          if (std::fabs(p.x - b.centre[0]) <= b.half_extents[0] + 0.1f &&
              std::fabs(p.z - b.centre[2]) <= b.half_extents[2] + 0.1f && p.y <= 2 * b.half_extents[1] + 0.1f)
            return false;
      for (const vector3d& f : capsule_feet)
        if ((p.x - f.x) * (p.x - f.x) + (p.z - f.z) * (p.z - f.z) < 1.0f) return false;
      for (const placed_hull& h : hull_places)
        if ((p.x - h.position.x) * (p.x - h.position.x) + (p.z - h.position.z) * (p.z - h.position.z) < 4.5f)
          return false;
      return true;
    };
    while (starts.size() < segment_count) {
      const vector3d a(across(rng), eye(rng), across(rng));
      if (!clear(a)) continue;
      if (kind(rng) == 0) {
        starts.push_back(vector3d(a.x, 60.0f, a.z));
        ends.push_back(vector3d(a.x, -5.0f, a.z));
      } else {
        const float l = length(rng), t = turn(rng);
        starts.push_back(a);
        ends.push_back(vector3d(a.x + l * std::cos(t), a.y, a.z + l * std::sin(t)));
      }
    }
  }

  // The share of segments on which ours and the reference agree (both miss,
  // or both hit within 0.01 of each other); 1 without the reference.
  double agreement() {
#ifdef BENCH_HAVE_BULLET
    const auto* entities = local_collision::shared_entfilter(local_collision::shared_entfilter_accept_all);
    const auto* statics =
        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
    size_t agree = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
      line_info line(starts[k], ends[k]);
      const bool ours = line.check_collision(entities, statics);
      const btVector3 from(starts[k].x, starts[k].y, starts[k].z), to(ends[k].x, ends[k].y, ends[k].z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      world.rayTest(from, to, result);
      if (ours != result.hasHit()) continue;
      if (!ours) {
        ++agree;
        continue;
      }
      const btVector3& p = result.m_hitPointWorld;
      const float dx = p.x() - line.hit_position.x, dy = p.y() - line.hit_position.y, dz = p.z() - line.hit_position.z;
      if (dx * dx + dy * dy + dz * dz <= 1e-4f) ++agree;
    }
    return static_cast<double>(agree) / static_cast<double>(starts.size());
#else
    return 1.0;
#endif
  }

  void place_actor(const vector3d& at, collision_geometry* g) { actors.push_back(bench_place_actor(at, g, poses)); }
};

scene& the_scene() {
  static scene s;
  return s;
}

void line_checks_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  const auto* entities = local_collision::shared_entfilter(local_collision::shared_entfilter_accept_all);
  const auto* statics = local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.starts.size();
    line_info line(s.starts[k], s.ends[k]);
    hits += line.check_collision(entities, statics);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
  // How often the two agree on the segments (hit or not, and where within
  // 0.01): the scenes are the same.
  state.counters["agree"] = s.agreement();
}

void line_checks_bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  scene& s = the_scene();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.starts.size();
    const btVector3 from(s.starts[k].x, s.starts[k].y, s.starts[k].z), to(s.ends[k].x, s.ends[k].y, s.ends[k].z);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    s.world.rayTest(from, to, result);
    hits += result.hasHit();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
#else
  for (auto _ : state) {
  }
  state.SkipWithError("skipped: built without Bullet (REFERENCE_BULLET off or libbullet-dev:i386 not found)");
#endif
}

// Static geometry and every entity (the mode's bit 0 and no entity bit).
constexpr float col_check_mode = 1.0f;
constexpr int col_check_calls = 10000;

void col_check_native(benchmark::State& state) {
  scene& s = the_scene();
  std::unique_ptr<script_library_function> col_check;
  for (const script_core_native& e : collision_check_natives())
    if (std::string(e.name) == "slf__col_check__vector3d__vector3d__num__t") col_check.reset(e.make(nullptr));
  native_test_thread t;
  size_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < col_check_calls; ++i) {
      const size_t k = static_cast<size_t>(i) % s.starts.size();
      t.vector(s.starts[k]).vector(s.ends[k]).num(col_check_mode);
      t.call(col_check.get());
      hits += t.nums()[0] != 0.0f;
      t.thread.stack.top = t.thread.stack.base;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * col_check_calls);
}

void col_check_direct(benchmark::State& state) {
  scene& s = the_scene();
  const col_check_dynamic_collision_filter entities(static_cast<uint32_t>(col_check_mode));
  const auto* statics = local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  size_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < col_check_calls; ++i) {
      const size_t k = static_cast<size_t>(i) % s.starts.size();
      line_info line(s.starts[k], s.ends[k]);
      line.clear_collision();
      hits += line.check_collision(&entities, statics);
      line.remove_from_check_list();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * col_check_calls);
}

BENCHMARK(line_checks_ruvade)->Name("line_check/ruvade");
BENCHMARK(line_checks_bullet)->Name("line_check/bullet");
BENCHMARK(col_check_native)->Name("col_check/ruvade/natives")->Unit(benchmark::kMillisecond);
BENCHMARK(col_check_direct)->Name("col_check/direct/natives")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet", "direct"}); }
