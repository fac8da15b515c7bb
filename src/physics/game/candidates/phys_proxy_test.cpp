/*
 * Checks both list queries, the skip rule and the record copy on hand-built candidates. Each query
 * test places boxes of half extent 1, threads them into a list with chain and compares the answer
 * with a surface position worked out by hand. The boxes own the pose and shape that their records
 * point to, so they have to outlive the list built from them.
 */
#include "physics/game/candidates/phys_proxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/phys_records.h"

namespace {

matrix4x4 at(float x, float y, float z) { return phys_test::pose_at(x, y, z); }

// A unit-half box proxy placed by `pose`, its bounds from the shape.
struct box_proxy {
  // p points into this same object, so a copied box_proxy would still refer to the pose and shape
  // of its source. The bounds are taken once here: a later change to pose reaches the query
  // through transform but leaves the bounds as they were.
  explicit box_proxy(const matrix4x4& m, entity_base* e = nullptr)
      : pose(m), shape(vector4(1, 1, 1, 0), vector4(0, 0, 0, 0)) {
    p = phys_collision_proxy{};
    p.transform = &pose;
    p.shape = &shape;
    p.entity = e;
    vector3d lo, hi;
    shape.get_bounds(lo, hi, pose);
    p.bounds_min[0] = lo.x, p.bounds_min[1] = lo.y, p.bounds_min[2] = lo.z;
    p.bounds_max[0] = hi.x, p.bounds_max[1] = hi.y, p.bounds_max[2] = hi.z;
    p.bounds_valid = 1;
  }
  matrix4x4 pose;
  phys_gjk_geom_obb shape;
  phys_collision_proxy p;
};

// Writes only the chosen link slot of each record, so one record can be on several lists through
// different slots. The last record gets a null link, and an empty vector gives a null head.
phys_proxy_list chain(std::vector<phys_collision_proxy*> ps, int32_t link = 2) {
  for (size_t i = 0; i < ps.size(); ++i) ps[i]->links[link] = i + 1 < ps.size() ? ps[i + 1] : nullptr;
  return {ps.empty() ? nullptr : ps[0], link};
}

TEST(ProxySegmentQuery, NearestHitWhateverTheOrder) {
  box_proxy near_box(at(5, 0, 0)), far_box(at(10, 0, 0));
  // Both lists exist before the loop starts, so they use slots 2 and 0 to keep the second from
  // relinking the first. With the far box first, the hit at x = 9 is replaced by the one at x = 4;
  // with the near box first, the far one lies beyond the shortened segment.
  for (const phys_proxy_list& list : {chain({&far_box.p, &near_box.p}), chain({&near_box.p, &far_box.p}, 0)}) {
    vector3d point, normal;
    ASSERT_TRUE(proxy_segment_query(list, vector3d(0, 0, 0), vector3d(20, 0, 0), point, normal));
    EXPECT_NEAR(point.x, 4.0f, 1e-4f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
  }
}

TEST(ProxySegmentQuery, MissLeavesTheEndAndTurnedProxiesAnswerInWorldSpace) {
  box_proxy b(at(5, 0, 0));
  // Turned a quarter about z: the box is the same, the normal must still
  // come out in world space.
  b.pose.m[0][0] = 0, b.pose.m[0][1] = 1, b.pose.m[1][0] = -1, b.pose.m[1][1] = 0;
  const phys_proxy_list list = chain({&b.p});
  vector3d point, normal(9, 9, 9);
  // The segment at y = 5 passes above the bounds, which end at y = 1. The 9s in normal show that a
  // miss does not write it.
  EXPECT_FALSE(proxy_segment_query(list, vector3d(0, 5, 0), vector3d(10, 5, 0), point, normal));
  EXPECT_EQ(point.x, 10.0f);
  EXPECT_EQ(normal.x, 9.0f);
  // In the turned frame this segment comes in along local x and hits the +x face. The local normal
  // (1, 0, 0) becomes row 0 of the pose, (0, 1, 0).
  ASSERT_TRUE(proxy_segment_query(list, vector3d(5, 5, 0), vector3d(5, -5, 0), point, normal));
  EXPECT_NEAR(point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(normal.y, 1.0f, 1e-4f);
}

TEST(ProxySegmentQuery, SegmentTouchingTheBoundsFaceIsTested) {
  box_proxy b(at(0, 0, 0));
  const phys_proxy_list list = chain({&b.p});
  vector3d point, normal;
  // The segment ends exactly on the box's top face.
  ASSERT_TRUE(proxy_segment_query(list, vector3d(0, 3, 0), vector3d(0, 1, 0), point, normal));
  EXPECT_NEAR(point.y, 1.0f, 1e-4f);
}

TEST(ProxyPushOut, LongestPushFromWhereTheBodyCarriedThePoint) {
  phys_test::scoped_world world;
  rigid_body* body = phys_test::make_body(0, 0, 0);
  // Equal poses mean no carry, so the first query sees the point's own motion only.
  body->predicted = body->pose;
  box_proxy b(at(0, 0, 0));
  b.p.owner_body = body;
  const phys_proxy_list list = chain({&b.p});
  vector3d push;
  // From above into the box 0.25 deep: pushed back up to the surface.
  ASSERT_TRUE(proxy_push_out_query(list, vector3d(0, 2, 0), vector3d(0, 0.75f, 0), push));
  EXPECT_NEAR(push.y, 0.25f, 1e-4f);
  EXPECT_NEAR(push.x, 0.0f, 1e-5f);

  // The body moved up by 1 in the sub-step: P is carried to (0, 3, 0) and
  // the point at (0, 1.5) has entered the moved box by 0.5.
  body->predicted.m[3][1] = 1.0f;
  // The bounds have to be refreshed along with the pose. With their top still at y = 1, the
  // carried segment from y = 3 to y = 1.5 would be rejected before the shape is tested.
  b.pose = at(0, 1, 0);
  b.shape.get_bounds(*reinterpret_cast<vector3d*>(b.p.bounds_min), *reinterpret_cast<vector3d*>(b.p.bounds_max),
                     b.pose);
  ASSERT_TRUE(proxy_push_out_query(list, vector3d(0, 2, 0), vector3d(0, 1.5f, 0), push));
  EXPECT_NEAR(push.y, 0.5f, 1e-4f);
}

TEST(ProxyPushOut, StartOnTheSurfaceOrFacingAwayGivesNoPush) {
  box_proxy b(at(0, 0, 0));
  const phys_proxy_list list = chain({&b.p});
  vector3d push(7, 7, 7);
  // The hit coincides with the start, so it fails the minimum distance from the start. The 7s in
  // push show that the output is cleared even when nothing is found.
  EXPECT_FALSE(proxy_push_out_query(list, vector3d(0, 1, 0), vector3d(0, 0.5f, 0), push));
  EXPECT_EQ(push.x, 0.0f);
  // Starting inside and leaving: the hit is the exit point, whose normal
  // faces along the motion.
  EXPECT_FALSE(proxy_push_out_query(list, vector3d(0, 0.5f, 0), vector3d(0, 3, 0), push));
}

class ProxySkips : public entity_test::world_fixture {};

TEST_F(ProxySkips, CapsuleEntitiesAndPropBodiesAnswerNeitherQuery) {
  filter_test::capsule_geometry capsule;
  filter_test::hull_geometry hull;
  filter_test::stand_in capsule_actor, prop_actor, plain;
  capsule_actor.colgeom = &capsule.capsule;
  prop_actor.colgeom = &hull.hull;
  prop_actor.flags2 |= entity_flags2_has_body;
  plain.colgeom = &hull.hull;
  struct row {
    entity_base* e;
    bool answers;
  };
  // The prop and plain actors share one hull, so the body flag alone separates them. The null row
  // stands for a candidate without an entity, which answers both queries.
  for (const row& r : {row{&capsule_actor, false}, row{&prop_actor, false}, row{&plain, true}, row{nullptr, true}}) {
    // The shape is the same box in each row whatever the entity's geometry, so a differing answer
    // can come only from the skip rule.
    box_proxy b(at(0, 0, 0), r.e);
    const phys_proxy_list list = chain({&b.p});
    vector3d point, normal, push;
    EXPECT_EQ(proxy_segment_query(list, vector3d(0, 5, 0), vector3d(0, -5, 0), point, normal), r.answers);
    EXPECT_EQ(proxy_push_out_query(list, vector3d(0, 5, 0), vector3d(0, 0.5f, 0), push), r.answers);
  }
}

TEST(ProxyCopy, KeepsTheDestinationsWordAfterTheLinks) {
  phys_collision_proxy a{}, b{};
  a.bounds_min[1] = 3;
  a.large = 1;
  a.key = 77;
  a.surface_id = 5;
  a.links[4] = &b;
  phys_collision_proxy other{};
  a.left = &other;
  a.right = &other;
  a.balance = -1;
  // Points b.left at b itself, a value different from a.left, so the last check can tell a kept
  // word from a copied one.
  b.left = &b;
  phys_collision_proxy_copy(b, a);
  EXPECT_EQ(b.bounds_min[1], 3.0f);
  EXPECT_EQ(b.large, 1);
  EXPECT_EQ(b.key, 77u);
  EXPECT_EQ(b.surface_id, 5u);
  EXPECT_EQ(b.links[4], &b);
  EXPECT_EQ(b.right, &other);
  EXPECT_EQ(b.balance, -1);
  EXPECT_EQ(b.left, &b);
}

}  // namespace
