#pragma once
// Props on the test city, for tests and benchmarks: the generated city's
// static world (one box leaf per building and a ground slab per district)
// loaded into the active region table, a game-sized physics world made by
// physics_world_setup, and N crates (unit hull cubes, prop-able actors filed
// in the entity grid) placed above the roofs and over the streets, with
// optional capsule actors standing in the streets. The crates' physics is
// started as the game starts a dropped prop (mode 3, no velocity).
//
// The placement is deterministic: the same description gives the same
// scene, and the crates never overlap each other or a building when they
// are placed. The scene owns the entity handle table and the entity grid's
// contents while it lives; no gtest here, so benchmarks use it too.
//
// Stand-ins are built in place over zeroed memory, as loaded entities are,
// and taken apart without their destructors (they own nothing).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/base/process_flags.h"
#include "core/base/service_table.h"
#include "core/jobs/job_queue.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/support/seeded_noise.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"
#include "physics/collision_job_types.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/physics_world.h"

namespace prop_scene {

struct desc {
  // The city; its districts get ground slabs whatever this says, so crates
  // over the streets land.
  city_layout_desc city;
  uint32_t crates = 20;
  // Every n-th crate goes over a street, the rest over the roofs
  // (0: every crate over a roof).
  uint32_t street_every = 2;
  // The gap between a crate's bottom and the surface under it.
  float drop_height = 3.0f;
  // Capsule actors (radius 0.5, two units tall) standing in the streets.
  uint32_t capsule_actors = 0;
  // Turns each crate about y by a draw of this seed's noise.
  uint32_t seed = 1;
  // Starts the crates' physics when the scene is built.
  bool start = true;
  uint32_t start_mode = 3;
  // Static box leaves beside the buildings (walls, ramps), each filed in the
  // district whose cell holds its centre (static_world_test::box_leaf).
  std::vector<static_box_leaf_desc> extra_leaves;
};

inline constexpr float crate_half = 0.5f;
inline constexpr float capsule_radius = 0.5f;
inline constexpr float capsule_height = 2.0f;

// A hash of every engine body's pose and velocities, in pool order.
inline uint64_t body_state_hash() {
  uint64_t h = 1469598103934665603ull;
  if (g_phys_world == nullptr) return h;
  for (int32_t i = 0; i < g_phys_world->bodies.count; ++i) {
    const rigid_body* b = phys_pool_at<rigid_body>(g_phys_world->bodies, i);
    const unsigned char* bytes[] = {reinterpret_cast<const unsigned char*>(&b->pose),
                                    reinterpret_cast<const unsigned char*>(&b->velocity),
                                    reinterpret_cast<const unsigned char*>(&b->angular_velocity)};
    const size_t sizes[] = {sizeof(b->pose), sizeof(b->velocity), sizeof(b->angular_velocity)};
    for (int k = 0; k < 3; ++k)
      for (size_t j = 0; j < sizes[k]; ++j) h = (h ^ bytes[k][j]) * 1099511628211ull;
  }
  return h;
}

// The job queue with three workers and the two collision job types, for as
// long as it lives; jobs_enabled is put back after.
class workers {
 public:
  explicit workers(int32_t count = 3) : saved_jobs_(jobs_enabled) {
    jq_init();
    jq_set_job_capacity(256);
    jq_set_job_type_capacity(8);
    jq_set_worker_count(count);  // starts them
    prop_collisions_job_type.register_type();
    ragdoll_collisions_job_type.register_type();
  }
  ~workers() {
    prop_collisions_job_type.unregister_type();
    ragdoll_collisions_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_jobs_;
  }
  workers(const workers&) = delete;
  workers& operator=(const workers&) = delete;
  bool ok() const { return prop_collisions_job_type.registered() && ragdoll_collisions_job_type.registered(); }

 private:
  bool saved_jobs_;
};

class scene {
 public:
  explicit scene(const desc& d = desc()) : layout(city_generate(city_of(d))), desc_(d), world_(regions_of(layout, d.extra_leaves)) {
    entity_handle_table_init();
    the_entity_grid().clear();
    // An actor's collision sphere is its geometry's bounding sphere, and
    // every actor collides dynamically.
    actor_physics_services s{};
    s.radius = [](const collision_geometry* g) { return g->get_radius(); };
    s.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
    s.flag_word = [](const collision_geometry*) -> uint32_t { return 0x2; };
    // A contact event's data stays what answers it now (the physics' own,
    // where a test installed it), so its impact reactions still run.
    s.ragdoll_collision = actor_physics().ragdoll_collision;
    physics_install_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, s);
    physics_world_setup();
    phys_actor_caches_reset();
    place_crates();
    place_capsules();
    if (d.start) start_all();
  }
  ~scene() {
    release_all();
    physics_world_shutdown();
    phys_start_queue_clear();
    for (entity_base* e : owned_) entity_grid_remove(e);
    for (entity_base* e : owned_) {
      entity_handle_release(&e->handle);
      std::free(static_cast<void*>(e));
    }
    the_entity_grid().clear();
    physics_install_.reset();
    entity_handle_table_free();
  }
  scene(const scene&) = delete;
  scene& operator=(const scene&) = delete;

  // Every district's static tree loaded and active.
  bool ok() const { return world_.ok() && g_phys_world != nullptr; }

  // Starts every crate's physics afresh, from where it was placed, in a new
  // world with empty pools (pool order is part of a body-state hash, and
  // releases leave it permuted).
  void restart() {
    release_all();
    std::srand(1);
    physics_world_setup();
    phys_actor_caches_reset();
    phys_start_queue_clear();
    for (size_t i = 0; i < crates.size(); ++i) {
      *crates[i]->world_po = crate_poses[i];
      entity_grid_update(crates[i]);
    }
    for (size_t i = 0; i < capsules.size(); ++i) move_capsule(i, capsule_feet[i]);
    start_all();
  }
  // Every entity record destroyed (bodies released, the crates static).
  static void release_all() {
    while (g_phys_entity_records.count() > 0) phys_entity_record_destroy(g_phys_entity_records.at(0));
  }
  void start_all() {
    const vector4 still(0, 0, 0, 0);
    for (actor* c : crates) phys_entity_start(c, desc_.start_mode, &still, 0.0f, nullptr);
  }
  // One game frame of physics.
  static void step(float dt = 1.0f / 30) { physics_world_step(dt); }

  // Moves capsule actor i (its feet) and refiles it.
  void move_capsule(size_t i, const vector3d& feet) { move(capsules[i], feet); }
  // Moves an actor (its turn dropped) and refiles it.
  static void move(actor* a, const vector3d& at) {
    *a->world_po = translation(at);
    entity_grid_update(a);
  }
  vector3d position(const entity_base* e) const {
    return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
  }

  // A prop-able hull crate (a unit cube turned by yaw about y) at p, in the
  // entity grid; not started.
  actor* add_crate(const vector3d& p, float yaw = 0.0f) {
    actor* a = actor_at(rotation_y(p, yaw), &hull_geometry().geometry);
    a->flags |= entity_base::flag_visible;
    a->flags2 |= entity_base::flags2_mesh_collision;
    entity_grid_update(a);
    return a;
  }
  // A capsule actor standing with its feet at p, in the entity grid.
  actor* add_capsule(const vector3d& feet) {
    auto g = std::make_unique<collision_capsule>(nullptr);
    const float shape[7] = {0, capsule_radius, 0, 0, capsule_height - capsule_radius, 0, capsule_radius};
    g->set_shape(shape);
    actor* a = actor_at(translation(feet), g.get());
    capsule_geometries_.push_back(std::move(g));
    entity_grid_update(a);
    return a;
  }

  // The near corner of a building's plot, on the ground: the first
  // `street` units in x and z from it are street.
  vector3d plot_corner(const city_building& b) const {
    const float plot = layout.desc.region_size / static_cast<float>(std::max<uint32_t>(layout.desc.plots_per_side, 1));
    return vector3d(b.centre[0] - plot * 0.5f, 0.0f, b.centre[2] - plot * 0.5f);
  }
  // The height a crate's centre rests at on a surface (the contact skin
  // keeps it a little above half its size).
  static float resting_height(float surface) { return surface + crate_half + 0.05f; }
  // The roof height of a building.
  static float roof(const city_building& b) { return b.centre[1] + b.half_extents[1]; }
  const city_layout_desc& city() const { return layout.desc; }

  city_layout layout;
  std::vector<actor*> crates;            // in placement order
  std::vector<matrix4x4> crate_poses;    // where each was placed
  std::vector<float> crate_ground;       // the height of the surface under each
  std::vector<actor*> capsules;
  std::vector<vector3d> capsule_feet;    // where each was placed

 private:
  static city_layout_desc city_of(const desc& d) {
    city_layout_desc c = d.city;
    c.ground_slabs = true;
    return c;
  }
  static std::vector<static_world_test::region_desc> regions_of(const city_layout& city,
                                                                const std::vector<static_box_leaf_desc>& extra) {
    std::vector<static_world_test::region_desc> out;
    for (const city_region_layout& r : city.regions) {
      static_colgeom_desc tree = city_region_static_collision(r);
      for (const static_box_leaf_desc& l : extra)
        if (l.centre.x >= r.centre[0] - r.half_extents[0] && l.centre.x < r.centre[0] + r.half_extents[0] &&
            l.centre.z >= r.centre[2] - r.half_extents[2] && l.centre.z < r.centre[2] + r.half_extents[2])
          tree.leaves.push_back(l);
      const vector3d min(r.centre[0] - r.half_extents[0], r.centre[1] - r.half_extents[1] - 1.0f,
                         r.centre[2] - r.half_extents[2]);
      const vector3d max(r.centre[0] + r.half_extents[0], r.centre[1] + r.half_extents[1],
                         r.centre[2] + r.half_extents[2]);
      out.push_back({tree, min, max});
    }
    return out;
  }
  static matrix4x4 translation(const vector3d& p) { return rotation_y(p, 0.0f); }
  static matrix4x4 rotation_y(const vector3d& p, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float r[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {p.x, p.y, p.z, 1}};
    matrix4x4 m;
    std::memcpy(m.m, r, sizeof(m.m));
    return m;
  }
  template <class T>
  T* own_in_place() {
    const size_t bytes = (sizeof(T) + 15) / 16 * 16;
    void* memory = std::aligned_alloc(16, bytes);
    std::memset(memory, 0, bytes);
    T* t = new (memory) T(mash_in_place);
    t->handle = entity_handle_alloc(t);
    owned_.push_back(t);
    return t;
  }
  actor* actor_at(const matrix4x4& pose, collision_geometry* g) {
    actor* a = own_in_place<actor>();
    poses_.push_back(std::make_unique<matrix4x4>(pose));
    a->world_po = a->local_po = poses_.back().get();
    a->colgeom = g;
    g->owner = a;
    a->flags |= entity_base::flag_collisions;
    // In a region (physics freezes the bodies of entities in none); the
    // physics reads no more of it than that there is one.
    a->regions[0] = reinterpret_cast<region*>(&region_token_);
    a->region_count = 1;
    return a;
  }
  test_hull& hull_geometry() {
    hulls_.push_back(std::make_unique<test_hull>(
        test_hull::box(vector3d(0, 0, 0), vector3d(crate_half, crate_half, crate_half))));
    return *hulls_.back();
  }

  // Crate i goes to building i (over every building of the city in turn),
  // or over the street at that building's plot corner for every
  // street_every-th crate; a crate that comes round to a place again sits
  // in the next slot of a grid two units apart, then a layer higher.
  void place_crates() {
    seeded_word_noise noise(desc_.seed * 2654435761u + 17u);
    std::vector<const city_building*> buildings;
    for (const city_region_layout& r : layout.regions)
      for (const city_building& b : r.buildings) buildings.push_back(&b);
    if (buildings.empty()) return;
    const float plot = layout.desc.region_size / static_cast<float>(std::max<uint32_t>(layout.desc.plots_per_side, 1));
    std::vector<uint32_t> roof_slots(buildings.size(), 0), street_slots(buildings.size(), 0);
    uint32_t roof_index = 0, street_index = 0;
    for (uint32_t i = 0; i < desc_.crates; ++i) {
      const bool street = desc_.street_every != 0 && i % desc_.street_every == desc_.street_every - 1;
      vector3d p;
      float ground = 0.0f;
      if (!street) {
        const size_t k = roof_index++ % buildings.size();
        const city_building& b = *buildings[k];
        // The slots that fit on the roof, a crate's width from its edges.
        const int across = std::max(1, static_cast<int>((2.0f * b.half_extents[0] - 2.0f) / 2.0f));
        const int deep = std::max(1, static_cast<int>((2.0f * b.half_extents[2] - 2.0f) / 2.0f));
        const uint32_t slot = roof_slots[k]++;
        const uint32_t layer = slot / static_cast<uint32_t>(across * deep);
        const uint32_t in_layer = slot % static_cast<uint32_t>(across * deep);
        ground = roof(b);
        p = vector3d(b.centre[0] - (across - 1) + 2.0f * static_cast<float>(in_layer % across),
                     ground + crate_half + desc_.drop_height + 2.0f * static_cast<float>(layer),
                     b.centre[2] - (deep - 1) + 2.0f * static_cast<float>(in_layer / across));
      } else {
        // Along the street strip in front of the building's plot (the plot's
        // first street units in z are clear of its building).
        const size_t k = street_index++ % buildings.size();
        const city_building& b = *buildings[k];
        const float plot_x = b.centre[0] - plot * 0.5f, plot_z = b.centre[2] - plot * 0.5f;
        const uint32_t slot = street_slots[k]++;
        const uint32_t per_row = static_cast<uint32_t>(std::max(1.0f, (plot - 10.0f) / 2.0f));
        const uint32_t rows = static_cast<uint32_t>(std::max(1.0f, (layout.desc.street - 2.0f) / 2.0f));
        const uint32_t layer = slot / (per_row * rows);
        const uint32_t in_layer = slot % (per_row * rows);
        p = vector3d(plot_x + 8.0f + 2.0f * static_cast<float>(in_layer % per_row),
                     ground + crate_half + desc_.drop_height + 2.0f * static_cast<float>(layer),
                     plot_z + 2.0f + 2.0f * static_cast<float>(in_layer / per_row));
      }
      const float yaw = static_cast<float>(noise.below(64)) * (3.14159265f / 128.0f);
      actor* a = add_crate(p, yaw);
      crates.push_back(a);
      crate_poses.push_back(*a->world_po);
      crate_ground.push_back(ground);
    }
  }
  // Capsule actors in the street crossing at the plot corners, one plot
  // after another, then the next spot of a grid 1.5 units apart (five
  // across, five deep from the street crates' first row: clear of the
  // crates' strip, which begins 7.5 in, and of the buildings).
  void place_capsules() {
    std::vector<const city_building*> buildings;
    for (const city_region_layout& r : layout.regions)
      for (const city_building& b : r.buildings) buildings.push_back(&b);
    if (buildings.empty()) return;
    for (uint32_t i = 0; i < desc_.capsule_actors; ++i) {
      const city_building& b = *buildings[i % buildings.size()];
      const uint32_t slot = static_cast<uint32_t>(i / buildings.size()) % 25;
      const vector3d corner = plot_corner(b);
      const vector3d feet(corner.x + 0.5f + 1.5f * static_cast<float>(slot % 5), 0.0f,
                          corner.z + 2.0f + 1.5f * static_cast<float>(slot / 5));
      capsules.push_back(add_capsule(feet));
      capsule_feet.push_back(feet);
    }
  }

  desc desc_;
  static_world_test::loaded_world world_;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_install_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<std::unique_ptr<test_hull>> hulls_;
  std::vector<std::unique_ptr<collision_capsule>> capsule_geometries_;
  std::vector<entity_base*> owned_;
  uint32_t region_token_ = 0;
};

}  // namespace prop_scene
