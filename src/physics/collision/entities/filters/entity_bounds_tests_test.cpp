#include "physics/collision/entities/filters/entity_bounds_tests.h"

#include <gtest/gtest.h>

#include "core/math/matrix4x4.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/filters/filter_test_support.h"

namespace {

using filter_test::segment_query;
using filter_test::sphere_query;
using filter_test::stand_in;
using local_collision::entity_bounds_segment_test;
using local_collision::entity_bounds_sphere_test;

class EntityBounds : public filter_test::fixture {};

// One query and its expected answer; a equal to b makes the segment a single point.
struct segment_case {
  const char* what;
  vector3d a, b;
  bool reaches;
};

// The capsule stands at (10, 0, 0); its bounding sphere has radius 1.5.
TEST_F(EntityBounds, ASegmentReachesACapsuleOnlyInsideItsBoundingSphere) {
  // The geometry is declared before the entity that points at it, so it is destroyed after it.
  filter_test::capsule_geometry g;
  stand_in e;
  e.colgeom = &g.capsule;
  e.place(vector3d(10, 0, 0));
  // The radius 1.5 is the half length 1 plus the capsule radius 0.5. At z = 1.5 the squares are
  // 2.25 < 2.25, which is false; at 1.499 they are 2.247 < 2.25, which is true. The segment ending
  // at x = 8.4 stays 1.6 from the centre.
  const segment_case cases[] = {
      {"passing at exactly the bounding radius", {5, 0, 1.5f}, {15, 0, 1.5f}, false},
      {"passing 0.001 closer", {5, 0, 1.499f}, {15, 0, 1.499f}, true},
      {"through the centre", {10, -5, 0}, {10, 5, 0}, true},
      {"stopping short of the sphere", {0, 0, 0}, {8.4f, 0, 0}, false},
      {"a point inside", {10.5f, 0.5f, 0}, {10.5f, 0.5f, 0}, true},
      {"a point outside", {12, 0, 0}, {12, 0, 0}, false},
      {"near the capsule's own place, not the entity's", {-1, 0, 0}, {1, 0, 0}, false},
  };
  for (const segment_case& c : cases) {
    const local_collision_query q = segment_query(c.a, c.b);
    EXPECT_EQ(entity_bounds_segment_test(&e, nullptr, &q), c.reaches) << c.what;
    EXPECT_EQ(local_collision::entfilter_LINESEG_TEST::test(&e, nullptr, &q), c.reaches) << c.what;
  }
}

// The mesh's box [-2, 2] x [-1, 1] x [-3, 3] with the entity turned a
// quarter about z (its x axis along world y) and placed at (0, 50, 0): the
// box spans x in [-1, 1], y in [48, 52], z in [-3, 3] in the world.
TEST_F(EntityBounds, ASegmentReachesAMeshThroughItsBoxInTheEntitysFrame) {
  filter_test::mesh_geometry g(vector3d(-2, -1, -3), vector3d(2, 1, 3));
  stand_in e;
  e.colgeom = &g.mesh;
  e.place(vector3d(0, 50, 0));
  // place has set the identity, so writing the four entries of the x and y axes is enough to make
  // the quarter turn.
  matrix4x4& m = *e.world_po;
  m.m[0][0] = 0, m.m[0][1] = 1;   // x axis -> world y
  m.m[1][0] = -1, m.m[1][1] = 0;  // y axis -> world -x
  // In the third case x = 1.5 becomes y = -1.5 in the entity's frame, outside [-1, 1], though it
  // would lie within the unturned x range [-2, 2]. In the fourth the end at y = 47.9 becomes x =
  // -2.1, just short of the face at -2.
  const segment_case cases[] = {
      {"lying entirely inside the box", {0.5f, 49, -2}, {-0.5f, 51, 2}, true},
      {"crossing along world y", {0, 40, 0}, {0, 60, 0}, true},
      {"passing beside the turned box (inside the unturned one)", {1.5f, 40, 0}, {1.5f, 60, 0}, false},
      {"ending before the box", {0, 40, 0}, {0, 47.9f, 0}, false},
  };
  for (const segment_case& c : cases) {
    const local_collision_query q = segment_query(c.a, c.b);
    EXPECT_EQ(entity_bounds_segment_test(&e, nullptr, &q), c.reaches) << c.what;
  }
  // An unbound mesh has no box to reach.
  g.mesh.mesh = nullptr;
  // The same segment crossed the box in the table above, so the missing block alone accounts for
  // the changed answer.
  const local_collision_query q = segment_query(vector3d(0, 40, 0), vector3d(0, 60, 0));
  EXPECT_FALSE(entity_bounds_segment_test(&e, nullptr, &q));
}

TEST_F(EntityBounds, ASegmentReachesAHullThroughItsPlanes) {
  filter_test::hull_geometry g;
  stand_in e;
  e.colgeom = &g.hull;
  e.place(vector3d(0, 0, 20));
  // The cube spans z from 19 to 21 in the world. The third segment passes 1.697 from its centre,
  // within the corner distance 1.732, but x = 1.2 is beyond the face at 1, so a bounding sphere
  // would wrongly answer true.
  const segment_case cases[] = {
      {"crossing the cube", {-5, 0, 20}, {5, 0, 20}, true},
      {"inside the cube", {0.2f, 0.2f, 20}, {-0.2f, 0, 20.5f}, true},
      {"in the bounding sphere, outside the corner planes", {1.2f, 1.2f, 17}, {1.2f, 1.2f, 23}, false},
      {"stopping short", {-5, 0, 20}, {-1.1f, 0, 20}, false},
  };
  for (const segment_case& c : cases) {
    const local_collision_query q = segment_query(c.a, c.b);
    EXPECT_EQ(entity_bounds_segment_test(&e, nullptr, &q), c.reaches) << c.what;
  }
}

// A conglomerate is its world bounding sphere, whatever its geometry says.
TEST_F(EntityBounds, AConglomerateIsJudgedByItsWorldBoundingSphereAlone) {
  filter_test::mesh_geometry g(vector3d(-100, -100, -100), vector3d(100, 100, 100));
  stand_in c;
  c.conglomerate = true;
  c.colgeom = &g.mesh;
  c.bound_centre = vector3d(30, 0, 0);
  c.bound_radius = 2.0f;
  const segment_case segments[] = {
      {"inside the mesh box, outside the sphere", {0, -5, 0}, {0, 5, 0}, false},
      {"through the sphere", {30, -5, 0}, {30, 5, 0}, true},
      {"touching the sphere", {28, -5, 0}, {28, 5, 0}, false},
      {"a point inside the sphere", {31, 0, 0}, {31, 0, 0}, true},
  };
  for (const segment_case& s : segments) {
    const local_collision_query q = segment_query(s.a, s.b);
    EXPECT_EQ(entity_bounds_segment_test(&c, nullptr, &q), s.reaches) << s.what;
  }
  // The centres are 3 apart. Radii 2 and 1 give 9 < 9, which is false, and 2 and 1.01 give 9 <
  // 9.0601, which is true.
  const local_collision_query touching = sphere_query(vector3d(33, 0, 0), 1.0f);
  EXPECT_FALSE(entity_bounds_sphere_test(&c, nullptr, &touching));
  const local_collision_query overlapping = sphere_query(vector3d(33, 0, 0), 1.01f);
  EXPECT_TRUE(entity_bounds_sphere_test(&c, nullptr, &overlapping));
  const local_collision_query in_the_box = sphere_query(vector3d(0, 0, 0), 1.0f);
  EXPECT_FALSE(entity_bounds_sphere_test(&c, nullptr, &in_the_box));
}

// The member sits at (10, 0, 0) of its source; the clone carries the source
// to (100, 0, 0).
TEST_F(EntityBounds, AMemberOfAMovingCloneIsTestedAtItsComposedTransform) {
  filter_test::capsule_geometry g;
  stand_in member, clone;
  member.colgeom = &g.capsule;
  member.place(vector3d(10, 0, 0));
  clone.place(vector3d(100, 0, 0));
  // The composed place is 10 + 100 = 110 along x, while 10 is where the member's own transform
  // puts it. Each segment runs through one of the two places, so using the wrong transform flips
  // the answer.
  const local_collision_query at_composed = segment_query(vector3d(110, -5, 0), vector3d(110, 5, 0));
  const local_collision_query at_stored = segment_query(vector3d(10, -5, 0), vector3d(10, 5, 0));
  EXPECT_TRUE(entity_bounds_segment_test(&member, &clone, &at_composed));
  EXPECT_FALSE(entity_bounds_segment_test(&member, &clone, &at_stored));
  EXPECT_TRUE(entity_bounds_segment_test(&member, nullptr, &at_stored));

  // The sphere is 1 from the member at 110, within 1 + 1.5, but 101 from it when no clone is
  // given.
  const local_collision_query sphere_composed = sphere_query(vector3d(111, 0, 0), 1.0f);
  EXPECT_TRUE(entity_bounds_sphere_test(&member, &clone, &sphere_composed));
  EXPECT_FALSE(entity_bounds_sphere_test(&member, nullptr, &sphere_composed));

  // The clone turned a quarter about y: the member's offset (10, 0, 0) turns to (0, 0, -10).
  matrix4x4& m = *clone.world_po;
  // The rows are the turned axes, so the offset becomes 10 times row 0, (0, 0, -10), and the
  // clone's translation brings the member to (100, 0, -10). The earlier place (110, 0, 0) is then
  // about 14 away.
  m.m[0][0] = 0, m.m[0][2] = -1;
  m.m[2][0] = 1, m.m[2][2] = 0;
  const local_collision_query turned = segment_query(vector3d(100, -5, -10), vector3d(100, 5, -10));
  EXPECT_TRUE(entity_bounds_segment_test(&member, &clone, &turned));
  EXPECT_FALSE(entity_bounds_segment_test(&member, &clone, &at_composed));
}

// The sphere counterpart of segment_case.
struct sphere_case {
  const char* what;
  vector3d centre;
  float radius;
  bool reaches;
};

TEST_F(EntityBounds, ASphereReachesCapsuleAndMeshBoundsStrictly) {
  filter_test::capsule_geometry cg;
  stand_in capsule;
  capsule.colgeom = &cg.capsule;
  capsule.place(vector3d(10, 0, 0));
  // The centres are 3 apart: radius 1.5 sums to exactly 3 and misses, 1.501 reaches. The last
  // sphere would sit right on the capsule if the entity's transform were left out.
  const sphere_case capsule_cases[] = {
      {"touching the bounding sphere", {13, 0, 0}, 1.5f, false},
      {"overlapping it", {13, 0, 0}, 1.501f, true},
      {"at the entity's origin of the frame, not the world's", {0, 0, 0}, 1.0f, false},
  };
  for (const sphere_case& c : capsule_cases) {
    const local_collision_query q = sphere_query(c.centre, c.radius);
    EXPECT_EQ(entity_bounds_sphere_test(&capsule, nullptr, &q), c.reaches) << c.what;
    EXPECT_EQ(local_collision::entfilter_SPHERE_TEST::test(&capsule, nullptr, &q), c.reaches) << c.what;
  }

  filter_test::mesh_geometry mg(vector3d(-2, -1, -3), vector3d(2, 1, 3));
  stand_in mesh;
  mesh.colgeom = &mg.mesh;
  mesh.place(vector3d(0, 0, -40));
  // The face is at x = 2, so a centre at 2.5 needs a radius above 0.5. The corner case is 0.3 off
  // on each axis, which makes 0.52 in all and exceeds 0.5, so testing the axes one by one would
  // wrongly accept it.
  const sphere_case mesh_cases[] = {
      {"inside the box", {0, 0, -40}, 0.1f, true},
      {"near a face", {2.5f, 0, -40}, 0.6f, true},
      {"beyond a face", {2.5f, 0, -40}, 0.4f, false},
      {"off the corner, within reach on every axis", {2.3f, 1.3f, -36.7f}, 0.5f, false},
  };
  for (const sphere_case& c : mesh_cases) {
    const local_collision_query q = sphere_query(c.centre, c.radius);
    EXPECT_EQ(entity_bounds_sphere_test(&mesh, nullptr, &q), c.reaches) << c.what;
  }
}

TEST_F(EntityBounds, AnEntityWithoutGeometryIsOutOfReach) {
  // No geometry is assigned, and both queries pass through the entity's position, so a miss can't
  // be put down to distance.
  stand_in e;
  e.place(vector3d(0, 0, 0));
  const local_collision_query seg = segment_query(vector3d(-1, 0, 0), vector3d(1, 0, 0));
  const local_collision_query sph = sphere_query(vector3d(0, 0, 0), 5.0f);
  EXPECT_FALSE(entity_bounds_segment_test(&e, nullptr, &seg));
  EXPECT_FALSE(entity_bounds_sphere_test(&e, nullptr, &sph));
}

}  // namespace

namespace {

// Kept as the convex test answers it: a sphere centred inside the hull is
// no contact (the cores overlap), so the hull is out of the sphere's reach.
TEST_F(EntityBounds, ASphereReachesAHullThroughTheConvexTest) {
  filter_test::hull_geometry g;
  stand_in e;
  e.colgeom = &g.hull;
  e.place(vector3d(-20, 0, 0));
  // The hull's near face is at x = -19, so a centre at -18.5 is 0.5 from it, between the radii 0.4
  // and 0.6.
  const sphere_case cases[] = {
      {"near a face", {-18.5f, 0, 0}, 0.6f, true},
      {"clear of a face", {-18.5f, 0, 0}, 0.4f, false},
      {"centred inside the hull", {-20, 0, 0}, 0.5f, false},
  };
  for (const sphere_case& c : cases) {
    const local_collision_query q = sphere_query(c.centre, c.radius);
    EXPECT_EQ(entity_bounds_sphere_test(&e, nullptr, &q), c.reaches) << c.what;
  }
}

}  // namespace
