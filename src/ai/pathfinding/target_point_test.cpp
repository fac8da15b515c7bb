// The nearest point of a target over the collision test city's stand-ins:
// a capsule answered exactly, a mesh and a hull through the probes and the
// sphere, a conglomerate through its members.

#include "ai/pathfinding/target_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "entity/actor/actor_services.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

class TargetPoint : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    // The stand-ins' geometry tells its kind and capsule as the physics does.
    shapes = std::make_unique<scoped_install<actor_physics_services>>(actor_physics,
                                                                      query_test::shaped_actor_physics());
  }
  void TearDown() override {
    shapes.reset();
    query_fixture::TearDown();
  }
  static vector3d position(const entity_base* e) {
    vector3d p;
    e->get_abs_position(p);
    return p;
  }
  static vector3d plus(const vector3d& a, float x, float y, float z) { return vector3d(a.x + x, a.y + y, a.z + z); }
  vector3d by_bounds(const entity_base* target, const vector3d& from) {
    vector3d out;
    return compute_target_point_by_bounds(out, target, from);
  }
  std::unique_ptr<scoped_install<actor_physics_services>> shapes;
};

testing::AssertionResult near(const vector3d& a, const vector3d& b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << tolerance
                                     << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST_F(TargetPoint, NullGivesTheZeroVector) {
  vector3d out(1, 2, 3);
  EXPECT_TRUE(near(compute_target_point(out, nullptr, ents->mesh_actor), vector3d(0, 0, 0), 0.0f));
  out = vector3d(1, 2, 3);
  EXPECT_TRUE(near(compute_target_point(out, ents->mesh_actor, nullptr), vector3d(0, 0, 0), 0.0f));
  out = vector3d(1, 2, 3);
  EXPECT_TRUE(near(compute_target_point_by_segment(out, nullptr, vector3d(0, 0, 0), vector3d(1, 0, 0)),
                  vector3d(0, 0, 0), 0.0f));
}

TEST_F(TargetPoint, ACapsuleAnswersItsNearestSurfacePoint) {
  // The capsule runs from its position up 2, radius 0.5.
  const vector3d base = position(ents->capsule_actor);
  const struct {
    const char* what;
    vector3d from;
    vector3d expected;
  } rows[] = {
      {"beside the axis", plus(base, 3, 1, 0), plus(base, 0.5f, 1, 0)},
      {"above the top", plus(base, 0, 6, 0), plus(base, 0, 2.5f, 0)},
      {"below and aside", plus(base, 0, -4, -4), plus(base, 0, -0.5f / std::sqrt(2.0f), -0.5f / std::sqrt(2.0f))},
  };
  for (const auto& r : rows) EXPECT_TRUE(near(by_bounds(ents->capsule_actor, r.from), r.expected, 1e-4f)) << r.what;
  // On the axis the point is pushed out across it by the radius.
  const vector3d on_axis = by_bounds(ents->capsule_actor, plus(base, 0, 1, 0));
  EXPECT_NEAR(on_axis.y, base.y + 1, 1e-4f);
  EXPECT_NEAR(std::hypot(on_axis.x - base.x, on_axis.z - base.z), 0.5f, 1e-4f);
}

TEST_F(TargetPoint, MeshAndHullAreProbedAndRefinedBySphere) {
  // Both boxes reach 1 from their position on every axis.
  for (actor* a : {ents->mesh_actor, ents->hull_actor}) {
    const vector3d c = position(a);
    EXPECT_TRUE(near(by_bounds(a, plus(c, 5, 0, 0)), plus(c, 1, 0, 0), 0.02f)) << "level";
    const vector3d diagonal = by_bounds(a, plus(c, 4, 3, 0));
    EXPECT_LT(std::hypot(diagonal.x - c.x - 4, diagonal.y - c.y - 3), 5.0f - 0.5f) << "nearer than the centre";
    EXPECT_NEAR(std::max(std::fabs(diagonal.x - c.x), std::fabs(diagonal.y - c.y)), 1.0f, 0.02f) << "on the box";
  }
}

TEST_F(TargetPoint, AConglomerateAnswersForItsMembersOnlyWhenOneIsStrictlyNearer) {
  const vector3d c = position(ents->congl);
  // The hull member (half size 0.5) stands 2 along +x, the capsule 2 along -x.
  EXPECT_TRUE(near(by_bounds(ents->congl, plus(c, 10, 0, 0)), plus(c, 2.5f, 0, 0), 0.02f));
  EXPECT_NEAR(by_bounds(ents->congl, plus(c, -10, 1, 0)).x, c.x - 2.5f, 1e-3f)
      << "the capsule member's side facing the reference";
  // From its own position no member is nearer.
  EXPECT_TRUE(near(by_bounds(ents->congl, c), c, 0.0f));
  // Measured to a segment, the members are judged from the segment's point
  // nearest to the conglomerate.
  vector3d out;
  compute_target_point_by_segment(out, ents->congl, plus(c, 10, 0, -5), plus(c, 10, 0, 5));
  EXPECT_TRUE(near(out, plus(c, 2.5f, 0, 0), 0.02f));
}

TEST_F(TargetPoint, AnAttackerWithACapsuleMeasuresFromItsSegment) {
  // The attacker's capsule stands 4 to the side of the target's axis and
  // above it: the target's top end lies nearest to the attacker's low end.
  const vector3d base = position(ents->capsule_actor);
  actor* attacker = ents->actor_at(plus(base, 4, 5, 0), ents->capsule_geometry(0.5f));
  vector3d out;
  compute_target_point(out, ents->capsule_actor, attacker);
  EXPECT_TRUE(near(out, plus(base, 0.4f, 2.3f, 0), 1e-4f)) << "towards the low end from the top end";
  // An attacker with a mesh is measured from its position.
  ents->move(ents->mesh_actor, plus(base, 3, 1, 0));
  compute_target_point(out, ents->capsule_actor, ents->mesh_actor);
  EXPECT_TRUE(near(out, plus(base, 0.5f, 1, 0), 1e-4f));
}

}  // namespace
