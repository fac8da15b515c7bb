// The moved-entity pass's proximity cache: a query whose swept sphere still
// lies inside the sphere cached for its entity (a hit) against the sphere
// query the cache saves, run uncached, in the same run. The scene is the
// generated 3 x 3 test city (box buildings and a ground slab per district
// in the active region table) with 256 capsule actors filed in the entity
// grid; each actor is a key, its swept capsule moving 0.1 along x. Both
// sides compute the swept capsule's bounding sphere; the uncached side runs
// the pass's sphere query (static sphere filter, entity filter EXCLUDE_ENTITY,
// VALID_COLLISION_PAIR, SPHERE_TEST) and gives its result back. Goal: a hit
// costs at most 0.3 of the query.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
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
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision_geometry.h"
#include "physics/sweep/motion_support.h"

namespace {

constexpr int actor_count = 256;
constexpr float capsule_radius = 0.4f;

struct scene {
  city_layout layout;
  std::vector<std::unique_ptr<fixture_buffer>> images;
  std::vector<region_bounds_record> records;
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<std::unique_ptr<collision_capsule>> capsules;
  std::vector<actor*> actors;
  std::vector<sweep_entry> entries;
  std::unique_ptr<scoped_install<region_record_services>> records_install;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install;
  scratch_arena arena;

  scene() {
    city_layout_desc desc;
    desc.ground_slabs = true;
    layout = city_generate(desc);
    entity_handle_table_init();
    active_region_table_reset();
    for (const city_region_layout& r : layout.regions) {
      images.push_back(std::make_unique<fixture_buffer>(static_colgeom_write(city_region_static_collision(r)), 128));
      uint8_t* root = images.back()->data() + collision_image_root;
      if (!static_colgeom_root_fix_up(root, images.back()->size() - collision_image_root)) std::abort();
      const vector3d min(r.centre[0] - r.half_extents[0], -1.0f, r.centre[2] - r.half_extents[2]);
      const vector3d max(r.centre[0] + r.half_extents[0], r.centre[1] + r.half_extents[1],
                         r.centre[2] + r.half_extents[2]);
      records.push_back({root, min, max});
    }
    region_bounds_table = records.data();
    region_bounds_count = static_cast<uint32_t>(records.size());
    region_record_services rs = region_records();
    rs.static_root = [](const void* r) -> const void* { return r; };
    records_install = std::make_unique<scoped_install<region_record_services>>(region_records, rs);
    for (size_t i = 0; i < records.size(); ++i)
      active_region_take(static_cast<uint16_t>(i), records[i].min, records[i].max);

    actor_physics_services ps{};
    ps.radius = [](const collision_geometry* g) { return g->get_radius(); };
    ps.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    physics_install = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, ps);
    std::mt19937 rng(107);
    const float side = layout.desc.region_size * static_cast<float>(layout.desc.columns);
    std::uniform_real_distribution<float> across(2.0f, side - 2.0f);
    for (int i = 0; i < actor_count; ++i) {
      const vector3d feet(across(rng), 0.0f, across(rng));
      auto g = std::make_unique<collision_capsule>(nullptr);
      const float shape[7] = {0, capsule_radius, 0, 0, 1.8f - capsule_radius, 0, capsule_radius};
      g->set_shape(shape);
      place_actor(feet, g.get());
      capsules.push_back(std::move(g));
      sweep_entry e{};
      e.start = motion_capsule{{feet.x, feet.y + capsule_radius, feet.z},
                               {feet.x, feet.y + 1.8f - capsule_radius, feet.z},
                               capsule_radius + 0.02f};
      e.end = e.start;
      e.end.a.x += 0.1f;
      e.end.b.x += 0.1f;
      entries.push_back(e);
    }
    scratch_arena_init(arena);
  }

  void place_actor(const vector3d& at, collision_geometry* g) { actors.push_back(bench_place_actor(at, g, poses)); }
};

scene& the_scene() {
  static scene s;
  return s;
}

void proximity_cache_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  bool kept = false;
  for (int i = 0; i < actor_count; ++i) proximity_cache_query(&s.arena.scratch, s.actors[i], s.entries[i], &kept);
  const uint32_t hits = proximity_cache_hits();
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % actor_count;
    benchmark::DoNotOptimize(proximity_cache_query(&s.arena.scratch, s.actors[k], s.entries[k], &kept));
  }
  if (proximity_cache_hits() - hits != static_cast<uint32_t>(i)) state.SkipWithError("a query missed the cache");
  proximity_cache_clear(&s.arena.scratch);
  state.SetItemsProcessed(static_cast<int64_t>(i));
}

void proximity_cache_uncached(benchmark::State& state) {
  scene& s = the_scene();
  size_t i = 0, candidates = 0;
  for (auto _ : state) {
    const size_t k = i++ % actor_count;
    vector3d c;
    float r;
    motion_bounding_sphere(s.entries[k], c, r);
    local_collision_result* result = motion_query_sphere(c, r, s.actors[k]);
    for (motion_candidate* p = motion_result_candidates(result); p != nullptr; p = p->next) ++candidates;
    motion_release_result(result);
  }
  state.SetItemsProcessed(static_cast<int64_t>(i));
  state.counters["candidates per query"] = static_cast<double>(candidates) / static_cast<double>(i);
}

BENCHMARK(proximity_cache_ruvade)->Name("proximity_cache/ruvade");
BENCHMARK(proximity_cache_uncached)->Name("proximity_cache/uncached");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"uncached"}); }
