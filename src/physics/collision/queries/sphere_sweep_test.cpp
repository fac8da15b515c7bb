#include "physics/collision/queries/sphere_sweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/collision/queries/query_test_support.h"

namespace {

using query_test::drop_in_place;
using query_test::make_in_place;
using query_test::translation;
using static_world_test::box_leaf;

const query_test::accept_entities g_sweep_entities;
const query_test::accept_statics g_sweep_statics;

// Static leaves: a floor (top y = 0) over x in [-50, -10], a wall facing -x
// at x = 10, and a ledge (top y = 0) whose rim runs along x = 30; between
// the floor and the wall, nothing. A mesh box (half size 1) stands on the
// floor at (-20, 1.5, 0), its top at y = 2.5.
class SphereSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    the_entity_grid().clear();
    world = std::make_unique<static_world_test::loaded_world>(std::vector<static_box_leaf_desc>{
        box_leaf(vector3d(-50, -1, -10), vector3d(-10, 0, 10)), box_leaf(vector3d(10, 0, -10), vector3d(12, 10, 10)),
        box_leaf(vector3d(30, -2, -10), vector3d(40, 0, 10))});
    ASSERT_TRUE(world->ok());
    crate = make_in_place<actor>();
    crate_pose = translation(vector3d(-20, 1.5f, 0));
    crate->world_po = crate->local_po = &crate_pose;
    crate->colgeom = &crate_mesh.mesh;
    crate_mesh.mesh.owner = crate;
    crate->flags |= entity_base::flag_collisions;
    entity_grid_update(crate);
  }
  void TearDown() override {
    entity_grid_remove(crate);
    drop_in_place(crate);
    world.reset();
    the_entity_grid().clear();
    moved_entity_list_discard();
    entity_handle_table_free();
  }

  // Gathered over all the sphere can meet on its way.
  bool sweep(const vector3d& start, const vector3d& end, sphere_sweep_contact& out) {
    const float reach =
        vector3d(end.x - start.x, end.y - start.y, end.z - start.z).length() + world_character_radius;
    return sphere_sweep(start, end, world_character_radius, reach, &g_sweep_entities, &g_sweep_statics, out);
  }

  scoped_install<actor_physics_services> physics{actor_physics, query_test::sphere_actor_physics()};
  std::unique_ptr<static_world_test::loaded_world> world;
  test_mesh crate_mesh{[] {
    mesh_block_desc d;
    d.triangles = query_test::box_triangles(vector3d(1, 1, 1));
    return d;
  }()};
  matrix4x4 crate_pose;
  actor* crate = nullptr;
};

void expect_near(const vector3d& got, const vector3d& want, const char* what, const char* field) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what << ": " << field;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what << ": " << field;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << what << ": " << field;
}

TEST_F(SphereSweep, TheFirstTouchAlongThePathGivesTheContact) {
  struct row {
    const char* what;
    vector3d start, end;
    vector3d point, normal;
    float fraction;
    int leaf;  // the static leaf touched, -1 for the crate
  };
  const row rows[] = {
      {"down onto the floor", {-30, 2, 0}, {-30, -1.5f, 0}, {-30, 0, 0}, {0, 1, 0}, 1.5f / 3.5f, 0},
      {"across into the wall", {5, 5, 0}, {12, 5, 0}, {10, 5, 0}, {-1, 0, 0}, 4.5f / 7.0f, 1},
      // The line down from x = 29.7 passes 0.3 beside the rim; the sphere's
      // side meets it with its centre at y = 0.4.
      {"past a ledge's rim", {29.7f, 0.6f, 0}, {29.7f, -2.9f, 0}, {30, 0, 0}, {-0.6f, 0.8f, 0}, 0.2f / 3.5f, 2},
      {"onto the crate above the floor", {-20, 5, 0}, {-20, 1.5f, 0}, {-20, 2.5f, 0}, {0, 1, 0}, 2.0f / 3.5f, -1},
      // 1.5 from the crate's side, the sphere passes it and meets the floor.
      {"beside the crate", {-17.5f, 5, 0}, {-17.5f, -1, 0}, {-17.5f, 0, 0}, {0, 1, 0}, 4.5f / 6.0f, 0},
      {"already touching at the start", {-30, 0.3f, 0}, {-30, -3, 0}, {-30, 0, 0}, {0, 1, 0}, 0.0f, 0},
  };
  for (const row& r : rows) {
    sphere_sweep_contact c;
    ASSERT_TRUE(sweep(r.start, r.end, c)) << r.what;
    expect_near(c.point, r.point, r.what, "point");
    expect_near(c.normal, r.normal, r.what, "normal");
    EXPECT_NEAR(c.fraction, r.fraction, 1e-3f) << r.what;
    const vector3d d(r.end.x - r.start.x, r.end.y - r.start.y, r.end.z - r.start.z);
    expect_near(c.centre, vector3d(r.start.x + d.x * r.fraction, r.start.y + d.y * r.fraction,
                                   r.start.z + d.z * r.fraction),
                r.what, "centre");
    if (r.leaf < 0) {
      EXPECT_EQ(c.entity, crate) << r.what;
      EXPECT_EQ(c.static_leaf, nullptr) << r.what;
    } else {
      EXPECT_EQ(c.entity, nullptr) << r.what;
      EXPECT_EQ(c.static_leaf, world->leaf(0, static_cast<size_t>(r.leaf))) << r.what;
    }
  }
}

// What the sphere finds at the rim, a line along the same path misses: the
// ledge is met only by the sphere's side.
TEST_F(SphereSweep, ALineAlongTheLedgePathPassesBesideTheRim) {
  primitive_list_t pool;
  const vector3d start(29.7f, 0.6f, 0), end(29.7f, -2.9f, 0);
  local_collision_primitive* head =
      local_collision_query_sphere(pool, start, 4.0f, &g_sweep_entities, &g_sweep_statics, local_collision_query());
  ASSERT_NE(head, nullptr) << "the ledge is gathered";
  local_collision_segment line{start, end, {}, {}, nullptr, 0};
  EXPECT_FALSE(local_collision_test_segment(head, line, false));
  sphere_sweep_contact c;
  EXPECT_TRUE(local_collision_test_sphere_sweep(head, start, end, world_character_radius, c));
  local_collision_release(pool, &head);
}

TEST_F(SphereSweep, NothingWithinReachOrOnThePathIsNoContact) {
  struct row {
    const char* what;
    vector3d start, end;
    float reach;
  };
  const row rows[] = {
      {"high above everything", {0, 50, 0}, {0, 46.5f, 0}, 4.0f},
      {"between the floor and the wall", {0, 5, 0}, {0, 1.5f, 0}, 4.0f},
      // The floor lies on the path but beyond the reach of the gather.
      {"the floor out of reach", {-30, 8, 0}, {-30, -1, 0}, 4.0f},
      {"no path: a sphere clear of the floor", {-30, 2, 0}, {-30, 2, 0}, 4.0f},
  };
  for (const row& r : rows) {
    sphere_sweep_contact c;
    c.fraction = 7.0f;  // untouched on a miss
    EXPECT_FALSE(sphere_sweep(r.start, r.end, world_character_radius, r.reach, &g_sweep_entities, &g_sweep_statics, c))
        << r.what;
    EXPECT_EQ(c.fraction, 7.0f) << r.what;
  }
}

// Of two things on the path the earlier wins whatever their order in the
// list: the crate over the floor under it, given both ways round.
TEST_F(SphereSweep, TheEarliestTouchWinsWhateverItsPlaceInTheList) {
  primitive_list_t pool;
  auto make = [&](void* object, uint8_t kind, local_collision_primitive* next) {
    local_collision_primitive* p = pool.take();
    p->object = object;
    p->kind = kind;
    p->next = next;
    return p;
  };
  const vector3d start(-20, 5, 0), end(-20, -1, 0);
  local_collision_primitive* crate_first =
      make(crate, local_collision_primitive::kind_entity,
           make(world->leaf(0, 0), local_collision_primitive::kind_static_leaf, nullptr));
  local_collision_primitive* floor_first =
      make(world->leaf(0, 0), local_collision_primitive::kind_static_leaf,
           make(crate, local_collision_primitive::kind_entity, nullptr));
  for (local_collision_primitive* head : {crate_first, floor_first}) {
    sphere_sweep_contact c;
    ASSERT_TRUE(local_collision_test_sphere_sweep(head, start, end, world_character_radius, c));
    EXPECT_EQ(c.entity, crate);
    EXPECT_NEAR(c.point.y, 2.5f, 1e-3f);
  }
  local_collision_release(pool, &crate_first);
}

// A member of a conglomerate clone is met where the clone places it, and
// the contact names the clone: the source's capsule member stands at z = +2
// from the clone (turned a quarter about y), upright, its top at 2.5 above
// the clone.
class SphereSweepClone : public query_test::query_fixture {};

TEST_F(SphereSweepClone, AClonesMemberIsMetWhereTheClonePlacesItAndNamesTheClone) {
  const vector3d p = ents->clone_position;
  const vector3d start(p.x, p.y + 5, p.z + 2), end(p.x, p.y + 1.5f, p.z + 2);
  sphere_sweep_contact c;
  ASSERT_TRUE(sphere_sweep(start, end, world_character_radius, 4.0f, &g_sweep_entities, nullptr, c));
  EXPECT_EQ(c.entity, ents->clone);
  EXPECT_EQ(c.static_leaf, nullptr);
  expect_near(c.point, vector3d(p.x, p.y + 2.5f, p.z + 2), "the clone's capsule", "point");
  expect_near(c.normal, vector3d(0, 1, 0), "the clone's capsule", "normal");
  EXPECT_NEAR(c.fraction, 2.0f / 3.5f, 1e-3f);
  // Beside the member (z = 0 from the clone, between its two members) the
  // sphere passes everything.
  EXPECT_FALSE(sphere_sweep(vector3d(p.x, p.y + 5, p.z), vector3d(p.x, p.y + 1.5f, p.z), world_character_radius, 4.0f,
                            &g_sweep_entities, nullptr, c));
}

}  // namespace
