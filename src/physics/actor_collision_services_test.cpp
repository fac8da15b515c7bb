#include "physics/actor_collision_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/physics_world.h"

namespace {

// A plain actor (its own bounding-sphere reads, not a stand-in's) carrying a
// capsule along y from (0, -1, 0) to (0, 1, 0), radius 0.5, placed at
// (10, 0, 0) and turned a quarter about y.
struct capsule_actor {
  actor a{string_hash("actor_collision_services_test"), 0};
  collision_capsule capsule{nullptr};
  capsule_actor() {
    const float shape[7] = {0, -1, 0, 0, 1, 0, 0.5f};
    capsule.set_shape(shape);
    capsule.geometry_flags = 0x2;
    a.colgeom = &capsule;
    a.flags |= entity_base::flag_collisions;
    a.world_po->set_identity();
    a.world_po->m[0][0] = 0, a.world_po->m[0][2] = -1;
    a.world_po->m[2][0] = 1, a.world_po->m[2][2] = 0;
    a.world_po->m[3][0] = 10;
  }
  ~capsule_actor() { a.colgeom = nullptr; }
};

struct installed {
  installed() { install_actor_collision_services(); }
  ~installed() { remove_actor_collision_services(); }
};

TEST(actor_collision_services, ActorsReadTheirGeometryOnceInstalled) {
  capsule_actor c;
  {
    installed on;
    EXPECT_EQ(actor_physics().kind(&c.capsule), colgeom_capsule);
    EXPECT_FLOAT_EQ(c.a.get_collision_radius(), c.capsule.get_radius());
    EXPECT_GT(c.a.get_collision_radius(), 1.0f);
    vector3d centre;
    c.a.get_collision_centre(centre);
    EXPECT_NEAR(centre.x, 10.0f, 1e-6f);
    EXPECT_TRUE(c.a.has_dynamic_collision());
    actor_physics().set_flag_word(&c.capsule, 0x10);
    EXPECT_FALSE(c.a.has_dynamic_collision());
    EXPECT_TRUE(c.a.has_door_collision());
    vector3d a, b;
    float r = 0;
    actor_physics().capsule(&c.capsule, a, b, r);
    EXPECT_FLOAT_EQ(a.y, -1.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
    EXPECT_FLOAT_EQ(r, 0.5f);
    actor_physics().set_owner(&c.capsule, &c.a);
    EXPECT_EQ(c.capsule.owner, &c.a);
  }
  // Taken back: the defaults answer as a process without collision would.
  EXPECT_FLOAT_EQ(c.a.get_collision_radius(), 0.0f);
  EXPECT_FALSE(c.a.has_door_collision());
}

TEST(actor_collision_services, SegmentTestUsesTheActorsWorldTransform) {
  installed on;
  capsule_actor c;
  vector3d hit, normal;
  // A segment along x through the capsule's axis at (10, 0, 0) meets the
  // surface 0.5 before the axis.
  ASSERT_TRUE(actor_physics().segment_test(vector3d(0, 0, 0), vector3d(20, 0, 0), &c.a, &c.capsule, &hit, &normal, 0.0f));
  EXPECT_NEAR(hit.x, 9.5f, 1e-4f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
  // Passing well beside it misses and leaves the outputs alone.
  hit = vector3d(7, 7, 7);
  EXPECT_FALSE(actor_physics().segment_test(vector3d(0, 0, 3), vector3d(20, 0, 3), &c.a, &c.capsule, &hit, &normal, 0.0f));
  EXPECT_FLOAT_EQ(hit.x, 7.0f);
  // The actor's own matrix keeps its fourth column untouched by the test.
  EXPECT_FLOAT_EQ(c.a.world_po->m[3][0], 10.0f);
}

// Without geometry the actor is a sphere of the given radius at the
// transform's position; with geometry the sphere is never tried.
TEST(actor_collision_services, ActorSegmentTestFallsBackToTheSphereWithoutGeometry) {
  installed on;
  actor a{string_hash("actor_segment_test_sphere"), 0};
  matrix4x4 at;
  at.set_identity();
  at.m[3][0] = 5;
  struct row {
    vector3d p0, p1;
    bool hit;
    vector3d point, normal;
  };
  const row rows[] = {
      // From outside: the entry point, the normal back towards p0.
      {vector3d(0, 0, 0), vector3d(10, 0, 0), true, vector3d(4, 0, 0), vector3d(-1, 0, 0)},
      // Beside the sphere: no hit.
      {vector3d(0, 2, 0), vector3d(10, 2, 0), false, {}, {}},
      // From inside and out: the exit point, the normal from p0's side of
      // it, away from the hit.
      {vector3d(5.5f, 0, 0), vector3d(10, 0, 0), true, vector3d(6, 0, 0), vector3d(-1, 0, 0)},
  };
  for (const row& r : rows) {
    vector3d hit(7, 7, 7), normal(7, 7, 7);
    ASSERT_EQ(actor_segment_test(r.p0, r.p1, &a, at, &hit, &normal, 1.0f), r.hit) << r.p0.x << "," << r.p0.y;
    if (!r.hit) {
      EXPECT_FLOAT_EQ(hit.x, 7.0f);  // a miss leaves the outputs alone
      continue;
    }
    EXPECT_NEAR(hit.x, r.point.x, 1e-5f);
    EXPECT_NEAR(hit.y, r.point.y, 1e-5f);
    EXPECT_NEAR(normal.x, r.normal.x, 1e-5f);
    EXPECT_NEAR(normal.y, r.normal.y, 1e-5f);
  }
  // The actor's own line check asks the same through the installed table.
  a.world_po->set_identity();
  a.world_po->m[3][0] = 5;
  vector3d hit, normal;
  EXPECT_TRUE(a.line_check(vector3d(0, 0, 0), vector3d(10, 0, 0), &hit, &normal, 1.0f, 0));
  EXPECT_NEAR(hit.x, 4.0f, 1e-5f);

  // With a capsule the sphere is not tried: a segment through the sphere's
  // space that misses the capsule misses.
  capsule_actor c;
  matrix4x4 far;
  far.set_identity();
  far.m[3][0] = 100;
  EXPECT_FALSE(actor_segment_test(vector3d(95, 0, 3), vector3d(105, 0, 3), &c.a, far, &hit, &normal, 50.0f));
  EXPECT_TRUE(actor_segment_test(vector3d(90, 0, 0), vector3d(110, 0, 0), &c.a, far, &hit, &normal, 50.0f));
  EXPECT_NEAR(hit.x, 99.5f, 1e-4f);
}

// A destroyed actor leaves nothing of itself in physics: a capsule actor's
// follower and moving-actor body, a prop's record and body all go, with
// their engine bodies, when the actor's destructor runs.
TEST(actor_collision_services, ADestroyedActorReleasesItsFollowerMovingBodyAndRecord) {
  installed on;
  phys_test::scoped_world world{phys_test::small_info(16)};
  g_phys_entity_records.reset();
  g_phys_body_records.reset();
  g_phys_entity_map_root = nullptr;
  phys_actor_caches_reset();

  auto walker = std::make_unique<capsule_actor>();
  walker->a.apply_relative_translation(vector3d(1, 0, 0), 1.0f / 30);
  ASSERT_NE(follower_get_or_create(&walker->a, true), nullptr);
  ASSERT_NE(moving_actor_body(&walker->a), phys_world_body());

  test_hull box(test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f)));
  auto crate = std::make_unique<actor>(string_hash("actor_collision_services_crate"), 0);
  crate->world_po->set_identity();
  crate->colgeom = &box.geometry;
  box.geometry.owner = crate.get();
  const vector4 still(0, 0, 0, 0);
  ASSERT_NE(phys_entity_start(crate.get(), 3, &still, 0.0f, nullptr), nullptr);
  // A second actor's caches stay.
  capsule_actor other;
  ASSERT_NE(follower_get_or_create(&other.a, true), nullptr);
  ASSERT_EQ(world.world->bodies.count, 3);

  walker.reset();
  EXPECT_EQ(follower_count(), 1);
  EXPECT_NE(follower_of(&other.a), nullptr);
  EXPECT_EQ(moving_actor_body_count(), 0);
  EXPECT_EQ(world.world->user_bodies.count, 0);
  EXPECT_EQ(world.world->bodies.count, 2);

  crate->colgeom = nullptr;  // the hull is the test's
  crate.reset();
  EXPECT_EQ(g_phys_entity_records.count(), 0);
  EXPECT_EQ(g_phys_body_records.count(), 0);
  EXPECT_EQ(world.world->bodies.count, 1);
  phys_actor_caches_reset();
}

// A capsule made at run time is its actor's: replaced or let go, it is
// destroyed, where loaded geometry is only let go.
int g_capsules_destroyed = 0;
struct counted_capsule : collision_capsule {
  counted_capsule() : collision_capsule(nullptr) {}
  ~counted_capsule() override { ++g_capsules_destroyed; }
};

TEST(actor_collision_services, AnActorDestroysTheGeometryMadeForItAtRunTime) {
  installed on;
  g_capsules_destroyed = 0;
  {
    actor a{string_hash("actor_collision_services_test_owner"), 0};
    a.set_colgeom(new counted_capsule);
    a.set_colgeom(new counted_capsule);
    EXPECT_EQ(g_capsules_destroyed, 1) << "the replaced capsule";
    a.set_colgeom(nullptr);
    EXPECT_EQ(g_capsules_destroyed, 2) << "the capsule let go";
    a.set_colgeom(new counted_capsule);
  }
  EXPECT_EQ(g_capsules_destroyed, 3) << "the capsule of a destroyed actor";
}

}  // namespace
