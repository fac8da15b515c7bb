#pragma once
// Tests of the local collision queries and what builds on them: the
// generated test city's static world (one kind-5 box leaf per building)
// loaded into the active region table, and entity stand-ins filed in the
// entity grid: a capsule actor, a mesh actor, a hull actor, a conglomerate
// with two members (a capsule and a hull) and a dynamic conglomerate clone
// whose source (out of the grid, as sources are) has two members of its own.
//
// The stand-ins stand above every building (y = 100) over the centre
// district, so a downward segment meets the stand-in first and a roof (or
// the street, where there is no leaf) after it. Stand-ins are built in place over
// zeroed memory, as loaded entities are, and taken apart without their
// destructors (they own nothing).

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/render_data/mesh_block_writer.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/game/candidates/convex_test_support.h"
#include "entity/actor/actor_services.h"
#include "physics/actor_collision_services.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"

namespace query_test {

// ---- filters of the tests (compositions of the bases) ----

struct accept_entities : local_collision::entfilter_base {
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return true; }
};
// Refuses every entity, without being the shared reject-all instance.
struct reject_entities : local_collision::entfilter_base {
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return false; }
};
inline const reject_entities g_nothing;
// Accepts one entity only (members and the rest are refused).
struct only_entity : local_collision::entfilter_base {
  const entity_base* wanted = nullptr;
  bool accept(entity_base* e, entity_base*, const local_collision_query*) const override { return e == wanted; }
};
struct accept_statics : local_collision::static_colgeom_filter_base {
  bool accept(void*, const local_collision_query*) const override { return true; }
};

inline local_collision_query fresh_query() {
  local_collision_query q;
  q.entity_stamp_slot = -1;
  q.static_traversal_slot = -1;
  return q;
}

inline matrix4x4 rows(const float (&r)[4][4]) {
  matrix4x4 m;
  std::memcpy(m.m, r, sizeof(m.m));
  return m;
}
inline matrix4x4 translation(const vector3d& p) {
  const float r[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {p.x, p.y, p.z, 1}};
  return rows(r);
}
// A quarter turn about y: x goes to -z.
inline matrix4x4 yaw_quarter(const vector3d& p) {
  const float r[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {p.x, p.y, p.z, 1}};
  return rows(r);
}

// The 12 outward-facing triangles of a box round the origin.
inline std::vector<std::array<vector3d, 3>> box_triangles(const vector3d& h) {
  std::vector<std::array<vector3d, 3>> out;
  auto corner = [&](int i) {
    return vector3d((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
  };
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const auto& f : faces) {
    for (int t = 0; t < 2; ++t) {
      std::array<vector3d, 3> tri = {corner(f[0]), corner(f[t + 1]), corner(f[t + 2])};
      // Front faces along (C - A) x (B - A): turn each to face away from the centre.
      const vector3d u(tri[2].x - tri[0].x, tri[2].y - tri[0].y, tri[2].z - tri[0].z);
      const vector3d v(tri[1].x - tri[0].x, tri[1].y - tri[0].y, tri[1].z - tri[0].z);
      const vector3d n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
      const vector3d c((tri[0].x + tri[1].x + tri[2].x) / 3, (tri[0].y + tri[1].y + tri[2].y) / 3,
                       (tri[0].z + tri[1].z + tri[2].z) / 3);
      if (n.x * c.x + n.y * c.y + n.z * c.z < 0) std::swap(tri[1], tri[2]);
      out.push_back(tri);
    }
  }
  return out;
}

// Objects built in place over zeroed memory, given a handle.
template <class T>
T* make_in_place() {
  const size_t bytes = (sizeof(T) + 15) / 16 * 16;
  void* memory = std::aligned_alloc(16, bytes);
  std::memset(memory, 0, bytes);
  T* t = new (memory) T(mash_in_place);
  t->handle = entity_handle_alloc(t);
  return t;
}
inline void drop_in_place(entity_base* e) {
  if (e == nullptr) return;
  // An entity something was parented to keeps the list it made for that.
  if (e->attached != nullptr) {
    heap_free(e->attached->items);
    heap_free(e->attached);
  }
  entity_handle_release(&e->handle);
  std::free(static_cast<void*>(e));
}

// ---- the test city's static world ----

class city_world {
 public:
  explicit city_world(const city_layout_desc& desc = city_layout_desc())
      : layout(city_generate(desc)), world_(regions_of(layout)) {
    EXPECT_TRUE(world_.ok());
  }

  // The leaf node of building k of region i.
  void* leaf(size_t region, size_t building) const { return world_.leaf(region, building); }
  const city_building& building(size_t region, size_t k) const { return layout.regions[region].buildings[k]; }
  // The centre district (row 1, column 1 of the 3 x 3 city).
  size_t centre_region() const { return layout.regions.size() / 2; }

  city_layout layout;

 private:
  static std::vector<static_world_test::region_desc> regions_of(const city_layout& city) {
    std::vector<static_world_test::region_desc> out;
    for (const city_region_layout& r : city.regions) {
      const vector3d min(r.centre[0] - r.half_extents[0], r.centre[1] - r.half_extents[1],
                         r.centre[2] - r.half_extents[2]);
      const vector3d max(r.centre[0] + r.half_extents[0], r.centre[1] + r.half_extents[1],
                         r.centre[2] + r.half_extents[2]);
      out.push_back({city_region_static_collision(r), min, max});
    }
    return out;
  }
  static_world_test::loaded_world world_;
};

// ---- the entity stand-ins ----

class stand_ins {
 public:
  static constexpr float height = 100.0f;  // above every roof

  // A place over the centre district at the stand-in height.
  static vector3d street_spot(const city_world& city, float dx, float dz) {
    const city_region_layout& r = city.layout.regions[city.centre_region()];
    return vector3d(r.centre[0] + dx, height, r.centre[2] + dz);
  }

  explicit stand_ins(const city_world& city)
      : mesh_(mesh_desc()),
        hull_(::test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1))),
        member_hull_(::test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f))),
        source_hull_(::test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f))) {
    capsule_actor = actor_at(street_spot(city, -30, -30), capsule_geometry(0.5f));
    mesh_actor = actor_at(street_spot(city, 0, -30), &mesh_.mesh);
    hull_actor = actor_at(street_spot(city, 30, -30), &hull_.geometry);

    // The conglomerate: no geometry of its own; members a capsule and a hull,
    // placed in the world beside it.
    const vector3d c = street_spot(city, -30, 30);
    congl = own(make_in_place<conglomerate>());
    set_pose(congl, translation(c));
    member_capsule = member_at(congl, translation(vector3d(c.x - 2, c.y, c.z)), capsule_geometry(0.5f));
    member_hull = member_at(congl, translation(vector3d(c.x + 2, c.y, c.z)), &member_hull_.geometry);
    congl_members = {member_capsule, member_hull};
    congl->members.count = 2;
    congl->members.data = congl_members.data();

    // The clone's source: hidden, in no region and out of the grid; its
    // members' transforms are relative to the clone.
    source = own(make_in_place<conglomerate>());
    set_pose(source, translation(vector3d(0, 0, 0)));
    source_capsule = member_at(source, translation(vector3d(-2, 0, 0)), capsule_geometry(0.5f));
    source_hull = member_at(source, translation(vector3d(2, 0, 0)), &source_hull_.geometry);
    source_members = {source_capsule, source_hull};
    source->members.count = 2;
    source->members.data = source_members.data();

    clone = own(make_in_place<dynamic_conglomerate_clone>());
    clone_position = street_spot(city, 30, 30);
    set_pose(clone, yaw_quarter(clone_position));  // members turned: x becomes -z
    record.source = source->handle;
    record.users = 1;
    clone->record = &record;
    clone_collidables = {source_capsule, source_hull};
    clone->collidables = &clone_collidables;

    for (entity_base* e : in_grid()) entity_grid_update(e);
  }
  ~stand_ins() {
    for (entity_base* e : owned_) entity_grid_remove(e);
    for (entity_base* e : owned_) drop_in_place(e);
    for (collision_capsule* g : capsules_) delete g;
  }
  stand_ins(const stand_ins&) = delete;
  stand_ins& operator=(const stand_ins&) = delete;

  // Those the world files (the source and members are reached through them).
  std::vector<entity_base*> in_grid() const { return {capsule_actor, mesh_actor, hull_actor, congl, clone}; }
  std::vector<entity_base*> all() const {
    return {capsule_actor, mesh_actor, hull_actor, congl, member_capsule, member_hull, clone, source, source_capsule,
            source_hull};
  }

  // Moves a stand-in and refiles it.
  void move(actor* a, const vector3d& p) {
    *a->world_po = translation(p);
    entity_grid_update(a);
  }

  // A capsule geometry, upright from the origin to (0, 2, 0).
  collision_capsule* capsule_geometry(float radius) {
    auto* g = new collision_capsule(nullptr);
    const float shape[7] = {0, 0, 0, 0, 2, 0, radius};
    g->set_shape(shape);
    capsules_.push_back(g);
    return g;
  }
  // An actor at p with the geometry, collisions on.
  actor* actor_at(const vector3d& p, collision_geometry* g) {
    actor* a = own(make_in_place<actor>());
    set_pose(a, translation(p));
    a->colgeom = g;
    if (g != nullptr) g->owner = a;
    a->flags |= entity_base::flag_collisions;
    return a;
  }

  actor* capsule_actor = nullptr;
  actor* mesh_actor = nullptr;
  actor* hull_actor = nullptr;
  conglomerate* congl = nullptr;
  actor* member_capsule = nullptr;
  actor* member_hull = nullptr;
  conglomerate* source = nullptr;
  actor* source_capsule = nullptr;
  actor* source_hull = nullptr;
  dynamic_conglomerate_clone* clone = nullptr;
  vector3d clone_position{0, 0, 0};

 private:
  static mesh_block_desc mesh_desc() {
    mesh_block_desc d;
    d.triangles = box_triangles(vector3d(1, 1, 1));
    return d;
  }
  void set_pose(entity_base* e, const matrix4x4& m) {
    poses_.push_back(std::make_unique<matrix4x4>(m));
    e->world_po = e->local_po = poses_.back().get();
  }
  actor* member_at(conglomerate* owner, const matrix4x4& m, collision_geometry* g) {
    actor* a = own(make_in_place<actor>());
    set_pose(a, m);
    a->local_po = nullptr;
    a->colgeom = g;
    g->owner = a;
    a->flags |= entity_base::flag_collisions | entity_base::flag_member;
    a->conglom_owner = owner;
    return a;
  }

  test_mesh mesh_;
  ::test_hull hull_;
  ::test_hull member_hull_;
  ::test_hull source_hull_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<collision_capsule*> capsules_;
  std::vector<entity_base*> owned_;  // every stand-in, the tests' own actors too
  std::array<entity_base*, 2> congl_members{};
  std::array<entity_base*, 2> source_members{};
  std::vector<entity_base*> clone_collidables;
  clone_record record{};
  template <class T>
  T* own(T* e) {
    owned_.push_back(e);
    return e;
  }
};

// The actor physics the query tests install: an actor's collision sphere is
// its geometry's bounding sphere; with `dynamic`, every actor's geometry
// also counts as dynamic collision.
inline actor_physics_services sphere_actor_physics(bool dynamic = false) {
  actor_physics_services s{};
  s.radius = [](const collision_geometry* g) { return g->get_radius(); };
  s.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
  if (dynamic) s.flag_word = [](const collision_geometry*) -> uint32_t { return 0x2; };
  return s;
}

// Those answers with the geometry's kind and capsule as the physics gives
// them, for queries that tell a capsule from a mesh or a hull.
inline actor_physics_services shaped_actor_physics() {
  actor_physics_services s = sphere_actor_physics();
  s.kind = actor_collision_services().kind;
  s.capsule = actor_collision_services().capsule;
  return s;
}

// The city, the stand-ins and a handle table for them.
class query_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    physics_install_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, sphere_actor_physics());
    the_entity_grid().clear();
    city = std::make_unique<city_world>();
    ents = std::make_unique<stand_ins>(*city);
  }
  void TearDown() override {
    ents.reset();
    city.reset();
    the_entity_grid().clear();
    physics_install_.reset();
    // The stand-ins a test moved stay recorded by handle: the handles die
    // with the table.
    moved_entity_list_discard();
    entity_handle_table_free();
  }

  std::unique_ptr<scoped_install<actor_physics_services>> physics_install_;

  std::unique_ptr<city_world> city;
  std::unique_ptr<stand_ins> ents;
};

// The same city with its ground slabs, so that lines down to the street hit.
class ground_slab_fixture : public query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    ents.reset();
    city.reset();  // before the next takes the active region table
    city_layout_desc desc;
    desc.ground_slabs = true;
    city = std::make_unique<city_world>(desc);
    ents = std::make_unique<stand_ins>(*city);
  }
};

}  // namespace query_test
