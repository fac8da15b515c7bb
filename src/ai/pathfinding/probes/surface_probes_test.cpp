#include "ai/pathfinding/probes/surface_probes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/queries/box_world_fixture_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using static_world_test::box_leaf;

class SurfaceProbes : public static_world_test::box_world_fixture {
 protected:
  SurfaceProbes() : box_world_fixture(60.0f) {}
};

// A floor whose top is y = 0 under the whole test area.
static_box_leaf_desc floor_at(float top) { return box_leaf(vector3d(-40, top - 1, -40), vector3d(40, top, 40)); }

TEST(SurfaceProbePasses, TheRadiusSetsThePasses) {
  struct row {
    float r;
    std::vector<float> radii;
  };
  const row rows[] = {
      {7.9f, {7.9f}},
      {8.0f, {5.5f, 8.0f}},
      {40.0f, {5.5f, 10.5f, 15.5f, 20.5f, 25.5f, 28.8175f}},  // clamped first
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.r);
    float out[best_surface_max_passes];
    const uint32_t n = best_surface_pass_radii(r.r, out);
    ASSERT_EQ(n, r.radii.size());
    for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], r.radii[i], 1e-4f);
  }
}

TEST_F(SurfaceProbes, TheGroundBelowReachesTwoHundred) {
  struct row {
    float floor_top;
    bool hit;
  };
  for (const row r : {row{-150.0f, true}, row{-199.0f, true}, row{-205.0f, false}}) {
    SCOPED_TRACE(r.floor_top);
    load({floor_at(r.floor_top)});
    vector3d point(9, 9, 9), normal(9, 9, 9);
    EXPECT_EQ(probe_ground_below(vector3d(0, 0, 0), &point, &normal), r.hit);
    if (r.hit) {
      EXPECT_NEAR(point.y, r.floor_top, 1e-3f);
      EXPECT_NEAR(normal.y, 1.0f, 1e-4f);
    } else {
      EXPECT_EQ(point.y, 9.0f);  // left alone
    }
  }
  load({floor_at(-3.0f)});
  EXPECT_TRUE(probe_ground_below(vector3d(0, 0, 0), nullptr, nullptr));  // the outputs are optional
}

TEST_F(SurfaceProbes, AnEntitysGroundProbeKeepsItsCollisionsAsTheyWere) {
  load({floor_at(-3.0f)});
  EXPECT_FALSE(probe_ground_below_entity(nullptr, nullptr, nullptr));
  actor a(string_hash("prober"), 0);
  a.set_abs_position(vector3d(1, 2, 1));
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    if (on)
      a.flags |= entity_base::flag_collisions;
    else
      a.flags &= ~entity_base::flag_collisions;
    vector3d point;
    EXPECT_TRUE(probe_ground_below_entity(&a, &point, nullptr));
    EXPECT_NEAR(point.y, -3.0f, 1e-3f);
    EXPECT_EQ((a.flags & entity_base::flag_collisions) != 0, on);
  }
}

// The nearest surface around a point in a corner: a wall at x = 3 and a
// floor 5 below.
TEST_F(SurfaceProbes, TheBestSurfaceIsTheNearestHitOfThePass) {
  load({floor_at(-5.0f), box_leaf(vector3d(3, -5, -10), vector3d(6, 10, 10))});
  line_info out;
  // The preferred direction first, but the wall is nearer than the floor.
  ASSERT_TRUE(find_best_surface_pos(vector3d(0, 0, 0), 7.0f, &out, vector3d(0, -1, 0), false, false));
  EXPECT_NEAR(out.hit_position.x, 3.0f, 1e-3f);
  EXPECT_NEAR(out.hit_normal.x, -1.0f, 1e-4f);
  // Horizontal only drops the preferred direction's height: straight down
  // is no probe, so only the wall answers.
  ASSERT_TRUE(find_best_surface_pos(vector3d(0, -4, 0), 7.0f, &out, vector3d(0, -1, 0), false, true));
  EXPECT_NEAR(out.hit_position.x, 3.0f, 1e-3f);
  // Without horizontal only, the floor 1 below is nearer than the wall.
  ASSERT_TRUE(find_best_surface_pos(vector3d(0, -4, 0), 7.0f, &out, vector3d(0, -1, 0), false, false));
  EXPECT_NEAR(out.hit_position.y, -5.0f, 1e-3f);
}

TEST_F(SurfaceProbes, DiagonalsReachWhatTheAxesMiss) {
  // A block off the axes only, 2 along the diagonal (1.41, 1.41).
  load({box_leaf(vector3d(1.5f, -1, 1.5f), vector3d(4, 1, 4))});
  line_info out;
  EXPECT_FALSE(find_best_surface_pos(vector3d(0, 0, 0), 5.0f, &out, vector3d(0, 0, 0), false, true));
  EXPECT_TRUE(find_best_surface_pos(vector3d(0, 0, 0), 5.0f, &out, vector3d(0, 0, 0), true, true));
  EXPECT_NEAR(out.hit_position.x, 1.5f, 1e-3f);
  EXPECT_NEAR(out.hit_position.z, 1.5f, 1e-3f);
}

TEST_F(SurfaceProbes, NoSurfaceNearFallsBackToTheGroundFarBelow) {
  load({floor_at(-50.0f)});
  line_info out;
  ASSERT_TRUE(find_best_surface_pos(vector3d(0, 0, 0), 10.0f, &out, vector3d(1, 0, 0), true, false));
  EXPECT_NEAR(out.hit_position.y, -50.0f, 1e-3f);
  // Nothing under the point either: false, and the record stays cleared.
  load({floor_at(-250.0f)});
  out.collided = 1;
  EXPECT_FALSE(find_best_surface_pos(vector3d(0, 0, 0), 10.0f, &out, vector3d(1, 0, 0), true, false));
  EXPECT_EQ(out.collided, 0);
  EXPECT_EQ(out.has_result, 0);
}

TEST_F(SurfaceProbes, AStepIsClearWhenNothingStandsUpAndAhead) {
  // A ledge beginning 1.5 ahead (+x), 2 high; open sky elsewhere.
  load({box_leaf(vector3d(1.5f, -1, -5), vector3d(5, 2, 5))});
  EXPECT_FALSE(probe_step_clear(vector3d(0, 0, 0), vector3d(4, 0, 0)));
  EXPECT_TRUE(probe_step_clear(vector3d(0, 0, 0), vector3d(-4, 0, 0)));
  // Straight above: the probe goes 3 up, and nothing is there.
  EXPECT_TRUE(probe_step_clear(vector3d(0, 0, 0), vector3d(0, 5, 0)));
  // A roof 2 above the point blocks the straight-up probe.
  load({box_leaf(vector3d(-5, 2, -5), vector3d(5, 3, 5))});
  EXPECT_FALSE(probe_step_clear(vector3d(0, 0, 0), vector3d(0, -5, 0)));
}

TEST_F(SurfaceProbes, ATransitionProbeLooksAheadOrBackByItsCode) {
  // A thin wall between x = 1 and x = 1.2: a probe along +x meets its face
  // at 1, one along -x its face at 1.2.
  load({box_leaf(vector3d(1, -5, -5), vector3d(1.2f, 5, 5))});
  struct row {
    int32_t code;
    vector3d direction;
    float x;  // where p ends up; 0.6 when it stays
  };
  const row rows[] = {
      {1, vector3d(1, 0, 0), 1.0f},   {2, vector3d(1, 0, 0), 1.0f},  {5, vector3d(1, 0, 0), 1.0f},
      {7, vector3d(1, 0, 0), 1.0f},   {8, vector3d(1, 0, 0), 1.0f},  {13, vector3d(1, 0, 0), 1.0f},
      {14, vector3d(1, 0, 0), 1.0f},  {0, vector3d(1, 0, 0), 1.2f},  {4, vector3d(1, 0, 0), 1.2f},
      {6, vector3d(1, 0, 0), 1.2f},   {4, vector3d(-1, 0, 0), 1.0f}, {1, vector3d(-1, 0, 0), 1.2f},
      {1, vector3d(0, 0, 1), 0.6f},  // along the wall: nothing met
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    vector3d p(0.6f, 0, 0);
    probe_transition_surface(p, r.direction, r.code);
    EXPECT_NEAR(p.x, r.x, 1e-3f);
  }
}

}  // namespace
